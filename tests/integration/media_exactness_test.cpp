// How each value was obtained, as the FFmpeg reader marks it, against how the fixtures were
// made (tests/fixtures/make-fixtures.sh): one or more files for every container the
// README's table of exact and estimated values names, so that each of its rows holds.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <set>
#include <string>

#include "kit/Entry.h"
#include "media/Exactness.h"
#include "media/MediaReader.h"
#include "ffmpeg/Containers.h"
#include "ffmpeg/FFmpegReader.h"
#include "ffmpeg/MediaInput.h"
#include "ffmpeg/TrackLength.h"
#include "media/FileOpening.h"
#include "media_support.h"

namespace {

using namespace media_test;
using E = Exactness;

// Each row states how one track of one fixture must have its length, duration and rate marked. The
// rows drive both parameterised tests, which open the file through the FFmpeg reader, and the
// demuxer names feed the coverage test at the end, so changing a row can affect all three.
struct ExactnessTruth {
	const char* file;
	// Compared whole with the reader's short name and with the container table's own name, so a
	// demuxer with several names needs the full comma-joined string, such as
	// "mov,mp4,m4a,3gp,3g2,mj2", not just one of them.
	const char* demuxer;  // the table row it stands for
	// Counted from 0 and handed to OpenTrack() as it stands.
	int track;
	TrackExactness marks;  // length, duration, rate
	const char* why;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const ExactnessTruth& value, std::ostream* out)
{
	*out << value.file << " track " << value.track;
}

// The three marks are independent of each other: the one-frame ASF file has a counted length, an
// exact duration and an unknown rate. A fixture may appear more than once, but each pair of file
// and track must be unique, because the test names are built from it.
const ExactnessTruth kTruths[] = {
	{"wav-s16-stereo-44100.wav", "wav", 0, {E::Exact, E::Exact, E::Exact}, "the data size"},
	{"cut-short-s16-stereo-44100.wav", "wav", 0, {E::Exact, E::Exact, E::Exact},
		"the bytes the file holds, not the header's promise"},
	{"aiff-s16be-stereo-44100.aiff", "aiff", 0, {E::Exact, E::Exact, E::Exact}, "the data size"},
	{"flac-s16-stereo-44100.flac", "flac", 0, {E::Exact, E::Exact, E::Exact}, "STREAMINFO"},
	{"vorbis-stereo-44100.ogg", "ogg", 0, {E::Exact, E::Exact, E::Exact}, "the last page"},
	{"mp4-h264-320x240-25-aac-44100.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 0,
		{E::Exact, E::Exact, E::Exact}, "the sample table"},
	{"mp4-h264-320x240-25-aac-44100.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 1,
		{E::Exact, E::Exact, E::Exact}, "the sample table and edit list"},
	{"mov-pcm-edit-list-8000.mov", "mov,mp4,m4a,3gp,3g2,mj2", 0, {E::Exact, E::Exact, E::Exact},
		"PCM by the sample table and edit list"},
	{"avi-mjpeg-160x120-25-pcm-22050.avi", "avi", 0, {E::Exact, E::Exact, E::Exact},
		"the header's frame count over the rate"},
	{"avi-mjpeg-160x120-25-pcm-22050.avi", "avi", 1, {E::Exact, E::Exact, E::Exact}, "PCM by the index"},
	{"avi-adpcm-ms-22050.avi", "avi", 0, {E::Exact, E::Exact, E::Exact}, "the indexed ADPCM blocks"},
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", "matroska,webm", 0,
		{E::Counted, E::Counted, E::Exact}, "no frame-count tags: the blocks counted"},
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", "matroska,webm", 1,
		{E::Exact, E::Exact, E::Exact}, "FLAC's STREAMINFO"},
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", "matroska,webm", 2,
		{E::Counted, E::Counted, E::Exact}, "Vorbis blocks by their modes"},
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", "matroska,webm", 3,
		{E::Unknown, E::Estimated, E::Unknown}, "subtitles: the millisecond-rounded duration"},
	{"mka-opus-48000.mka", "matroska,webm", 0, {E::Counted, E::Counted, E::Exact}, "Opus packets"},
	{"webm-vorbis-44100.webm", "matroska,webm", 0, {E::Counted, E::Counted, E::Exact}, "Vorbis in WebM"},
	{"mpg-mpeg1-mp2-44100.mpg", "mpeg", 0, {E::Counted, E::Counted, E::Exact}, "frames counted"},
	{"mpg-mpeg1-mp2-44100.mpg", "mpeg", 1, {E::Counted, E::Counted, E::Exact}, "MP2 frames counted"},
	{"ts-mpeg2-ac3-48000.ts", "mpegts", 0, {E::Counted, E::Counted, E::Exact}, "frames counted"},
	{"ts-mpeg2-ac3-48000.ts", "mpegts", 1, {E::Counted, E::Counted, E::Exact}, "AC-3 frames counted"},
	{"flv-flv1-25-adpcm-22050.flv", "flv", 0, {E::Counted, E::Counted, E::Counted},
		"video tags counted; the rate from their timing, not the metadata's"},
	{"flv-flv1-25-adpcm-22050.flv", "flv", 1, {E::Estimated, E::Estimated, E::Exact},
		"ADPCM tags that do not tell their samples"},
	{"asf-wmv2-25-wmav2-22050.asf", "asf", 0, {E::Counted, E::Counted, E::Exact}, "frames counted"},
	{"asf-wmv2-25-wmav2-22050.asf", "asf", 1, {E::Estimated, E::Estimated, E::Exact},
		"WMA packets that do not tell their samples"},
	{"asf-wmv2-one-frame.asf", "asf", 0, {E::Counted, E::Exact, E::Unknown},
		"one frame: the header's play time less preroll"},
	{"voc-u8-8000.voc", "voc", 0, {E::Counted, E::Counted, E::Exact}, "PCM blocks counted"},
	{"nut-s8-planar-stereo-8000.nut", "nut", 0, {E::Counted, E::Counted, E::Exact}, "PCM counted"},
	{"adts-aac-44100.aac", "aac", 0, {E::Counted, E::Counted, E::Exact}, "ADTS frames counted"},
	{"amr-nb-50-frames.amr", "amr", 0, {E::Counted, E::Counted, E::Exact}, "AMR frames counted"},
	{"ac3-48000.ac3", "ac3", 0, {E::Counted, E::Counted, E::Exact}, "AC-3 frames counted"},
	{"eac3-48000.eac3", "eac3", 0, {E::Counted, E::Counted, E::Exact}, "E-AC-3 frames counted"},
	{"dts-48000.dts", "dts", 0, {E::Counted, E::Counted, E::Exact}, "DTS frames counted"},
	{"wv-unknown-length-44100.wv", "wv", 0, {E::Counted, E::Counted, E::Exact}, "blocks counted"},
	{"mpeg1video-64x48-25-100-frames.m1v", "mpegvideo", 0, {E::Counted, E::Counted, E::Exact},
		"pictures counted"},
	{"mp3-stereo-44100.mp3", "mp3", 0, {E::Exact, E::Exact, E::Exact}, "the Xing/Info frame"},
	{"mp3-no-xing-44100.mp3", "mp3", 0, {E::Counted, E::Counted, E::Exact}, "no Xing: frames counted"},
	{"dsf-dsd64-stereo-partial-block.dsf", "dsf", 0, {E::Exact, E::Exact, E::Exact},
		"the header's sample count"},
	{"mod-protracker-1s.mod", "libopenmpt", 0, {E::Estimated, E::Estimated, E::Exact},
		"the song's play time at the rate libopenmpt renders at"},
	// Field pictures: the pairs counted in every container, over a stated count of pictures.
	{"mp4-hevc-fields-64x48-25-tff.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 0,
		{E::Counted, E::Exact, E::Counted}, "field pairs counted; the track header's duration"},
	{"mkv-hevc-fields-64x48-25-tff.mkv", "matroska,webm", 0, {E::Counted, E::Counted, E::Counted},
		"field pairs counted, not the tag's pictures"},
	{"ts-hevc-fields-64x48-25-tff.ts", "mpegts", 0, {E::Counted, E::Counted, E::Counted},
		"field pairs counted"},
};

class ExactnessTest : public ::testing::TestWithParam<ExactnessTruth> {};

// Made of field pictures, as the fixture's name says.
bool IsFieldCoded(const char* file)
{
	// The hyphens on both sides are part of the match, as in "mp4-hevc-fields-64x48-25-tff.mp4".
	// Renaming such a fixture changes which marks LengthMarkIsOneTheTableAllows accepts for it.
	return std::string(file).find("-fields-") != std::string::npos;
}

TEST_P(ExactnessTest, MarksSayHowEachValueWasObtained)
{
	const ExactnessTruth& truth = GetParam();
	const auto reader = OpenFFmpegReader(entry_ref(Fixture(truth.file)));
	// The fatal assertions stop the test before a later step uses a reader or track that did not
	// open.
	ASSERT_EQ(reader->InitCheck(), B_OK);
	media_file_format format{};
	ASSERT_EQ(reader->GetFileFormatInfo(&format), B_OK);
	EXPECT_STREQ(format.short_name, truth.demuxer);
	const auto track = reader->OpenTrack(truth.track);
	ASSERT_NE(track, nullptr);
	const TrackExactness marks = track->ValueExactness();
	// Compared by name rather than by value, so that a failure shows the words for both marks
	// beside the reason given in the row.
	EXPECT_STREQ(ExactnessName(marks.length), ExactnessName(truth.marks.length)) << truth.why;
	EXPECT_STREQ(ExactnessName(marks.duration), ExactnessName(truth.marks.duration)) << truth.why;
	EXPECT_STREQ(ExactnessName(marks.rate), ExactnessName(truth.marks.rate)) << truth.why;
	// What is neither counted nor unknown is 0 only where it is unknown.
	EXPECT_EQ(track->CountFrames() > 0, marks.length != E::Unknown);
	// Length and duration are checked separately because they can differ: the SubRip track has an
	// unknown length, so no positive frame count, yet an estimated duration that must be above 0.
	EXPECT_EQ(track->Duration() > 0, marks.duration != E::Unknown);
}

// The length's mark is one that a way of the track's kind in its row gives.
TEST_P(ExactnessTest, LengthMarkIsOneTheTableAllows)
{
	const ExactnessTruth& truth = GetParam();
	// The subtitle row ends here. It has no length to judge, and further down it would be taken
	// for video, as whatever is not audio is.
	if (truth.marks.length == E::Unknown)
		return;
	const auto reader = OpenFFmpegReader(entry_ref(Fixture(truth.file)));
	ASSERT_EQ(reader->InitCheck(), B_OK);
	media_format encoded;
	ASSERT_EQ(reader->OpenTrack(truth.track)->EncodedFormat(&encoded), B_OK);
	// Audio that is stored raw, such as PCM, and encoded audio share the row's audio ways.
	const bool audio = encoded.type == B_MEDIA_RAW_AUDIO || encoded.type == B_MEDIA_ENCODED_AUDIO;
	const Container& row = ContainerFor(truth.demuxer);
	// Field pictures are counted in pairs in every row: a stated count is one of fields.
	std::set<E> allowed = {E::Counted};
	// Only field-coded fixtures keep the Counted given in advance. For the others the set starts
	// empty, so the mark has to come from a way in the container's row.
	if (!IsFieldCoded(truth.file))
		allowed.clear();
	for (const Way& way : audio ? row.audio : row.video) {
		// A way whose source is None adds no mark to the set.
		if (way.source != Source::None)
			allowed.insert(FactsOf(way.source).exactness);
	}
	EXPECT_TRUE(allowed.count(truth.marks.length)) << ExactnessName(truth.marks.length);
}

// GoogleTest wants unique names of letters, digits and underscores. The track number keeps apart
// rows that share a file: "ac3-48000.ac3" track 0 becomes "ac3_48000_ac3_track0".
std::string TruthName(const ::testing::TestParamInfo<ExactnessTruth>& info)
{
	std::string name = std::string(info.param.file) + "_track" + std::to_string(info.param.track);
	for (char& c : name) {
		// The cast is needed because std::isalnum is undefined for a negative char.
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExactnessTest, ::testing::ValuesIn(kTruths), TruthName);

// Past the counting budget, a stated count of field pictures halved is only an estimate: the
// first pictures alone told that they are fields. The duration is the header's, as exact.
TEST(FieldPictures, StatedCountHalvedIsAnEstimate)
{
	const char* name = "mp4-hevc-fields-64x48-25-tff.mp4";
	OpenedFile file = OpenMediaFile(Fixture(name));
	// Starts as an error, so the assertion below passes only if Open() itself reports B_OK.
	status_t status = B_ERROR;
	const auto input = MediaInput::Open(std::move(file.fd), file.size, name, &status);
	ASSERT_EQ(status, B_OK);
	const AVFormatContext& format = *input->Format();
	ASSERT_GE(format.nb_streams, 1u);
	const AVStream& stream = *format.streams[0];
	const FileExtent extent = input->Extent();
	// The last argument says whether the pictures are fields. With false, the stated 16 pictures
	// are taken as 16 frames and stay exact.
	const TrackLength pictures = MeasureTrack(format, stream, extent, std::nullopt, false);
	EXPECT_EQ(pictures.frames, 16);
	EXPECT_EQ(pictures.exactness.length, E::Exact);
	// The same stream measured as fields: 16 / 2 = 8 frames, now only an estimate.
	const TrackLength frames = MeasureTrack(format, stream, extent, std::nullopt, true);
	EXPECT_EQ(frames.frames, 8);
	EXPECT_STREQ(ExactnessName(frames.exactness.length), "estimated");
	// In microseconds: 8 frames at 25 a second last 0.32 s. Halving the count leaves the duration
	// alone.
	EXPECT_EQ(frames.duration, 320000);
	EXPECT_STREQ(ExactnessName(frames.exactness.duration), "exact");
}

// Every container the README's table names has a fixture above.
TEST(ExactnessCoverage, EveryReadmeRowHasAFixture)
{
	std::set<std::string> covered;
	for (const ExactnessTruth& truth : kTruths)
		covered.insert(truth.demuxer);
	// The README itself is not read; the container table stands for it, without the rows marked
	// Shown::No. A new row that is shown therefore fails here until kTruths has a fixture with
	// exactly its demuxer name.
	for (const Container* row = BeginContainers(); row != EndContainers(); ++row) {
		if (row->shown != Shown::No) {
			EXPECT_TRUE(covered.count(row->demuxer)) << row->demuxer;
		}
	}
}

}  // namespace
