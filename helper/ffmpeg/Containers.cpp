/*
 * Answers what is known in advance about a container, purely from constant tables. ContainerFor()
 * turns a demuxer's name into a row; the row's lists of ways say which sources of a track's length
 * to try, and in what order. Applies() tells whether one such way suits the track's codec, and the
 * two FactsOf() overloads turn the source that was used into its exactness and wording. The tables
 * are compile-time constants and no call changes anything, so calls may come in any order and the
 * rows handed out stay valid for the whole run.
 */
#include "ffmpeg/Containers.h"

#include <cstring>
#include <iterator>

#include "media/LookupTable.h"
#include "ffmpeg/FormatMapping.h"

namespace {

using E = Exactness;

// The masks below build on this one, so a kind added here reaches the other three and the ASF
// rows, which combine it with encoded video themselves.
constexpr uint32 kKnowsAudio = B_KNOWS_RAW_AUDIO | B_KNOWS_ENCODED_AUDIO;
// Everything except B_KNOWS_OTHER; AVI's row uses it as it stands.
constexpr uint32 kKnowsAudioVideo = kKnowsAudio | B_KNOWS_RAW_VIDEO | B_KNOWS_ENCODED_VIDEO;
constexpr uint32 kKnowsAll = kKnowsAudioVideo | B_KNOWS_OTHER;
// Differs from kKnowsAll only in leaving out raw video. The MPEG program and transport stream rows
// share it.
constexpr uint32 kKnowsSystems = kKnowsAudio | B_KNOWS_ENCODED_VIDEO | B_KNOWS_OTHER;

// Wherever a row counts packets, kEstimate follows, so that a count that cannot be had still
// leaves a length to report.
constexpr Way kCount = {Tracks::Any, Source::Packets};
// The last resort: it closes every list in the tables that is not empty. Ways are tried in order,
// so a better source has to stand before it, and Tracks::Any lets it serve whatever codec the
// others passed over.
constexpr Way kEstimate = {Tracks::Any, Source::Duration};
// All four slots keep their defaults, Tracks::Any with Source::None, and Source::None ends a list.
// Applies() looks at the tracks alone and would accept such a slot, so the end of a list has to be
// told from its source. The longest list here, AVI's audio, fills three slots; one that filled all
// four would have no ending slot left.
constexpr Ways kNoWays = {};
// No index and no count: the packets are counted, else the length is estimated.
constexpr Ways kCounted = {kCount, kEstimate};
// For a kind of track where neither a header nor a packet count is consulted: tracker modules, and
// the audio of demuxers the table does not know.
constexpr Ways kEstimated = {kEstimate};

// Rows that use this use it for both MIME types. It says nothing of their other columns: Wave64
// has no MIME type here, yet states its extension and the kinds it holds.
constexpr const char* kNoMime = "";

// Families: QuickTime/MP4, AVI, ASF, the MPEG systems and elementary streams, WAV and AIFF;
// every other container is misc. The README's rows follow the table's order: rows beside
// each other that say the same are one row there.
constexpr Container kContainers[] = {
	// demuxer, README name, where shown
	// family, MIME type (with video, audio only), extension, kinds it can hold, seek index
	// video ways, audio ways, video durations, rate only metadata, RIFX big-endian
	{"wav", "WAV", Shown::Container,
		B_WAV_FORMAT_FAMILY, "audio/x-wav", "audio/x-wav", "wav", kKnowsAudio, false,
		kNoWays, {{{Tracks::Any, Source::DataSize}, kEstimate}}, DurationSource::None, false, true},
	{"aiff", "AIFF", Shown::Container,
		B_AIFF_FORMAT_FAMILY, "audio/x-aiff", "audio/x-aiff", "aiff", kKnowsAudio, false,
		kNoWays, {{{Tracks::Any, Source::DataSize}, kEstimate}}, DurationSource::None, false, false},
	{"flac", "FLAC", Shown::Container,
		B_MISC_FORMAT_FAMILY, "audio/flac", "audio/flac", "flac", B_KNOWS_ENCODED_AUDIO, false,
		kNoWays, {{{Tracks::Any, Source::StreamHeader}, kEstimate}}, DurationSource::None, false,
		false},
	{"ogg", "Ogg", Shown::Container,
		B_MISC_FORMAT_FAMILY, "video/ogg", "audio/ogg", "ogg",
		B_KNOWS_ENCODED_AUDIO | B_KNOWS_ENCODED_VIDEO | B_KNOWS_OTHER, false,
		{{{Tracks::Any, Source::LastPage}, kEstimate}}, {{{Tracks::Any, Source::LastPage}, kEstimate}},
		DurationSource::LastPage, false, false},
	{"mov,mp4,m4a,3gp,3g2,mj2", "MP4, MOV", Shown::Container,
		B_QUICKTIME_FORMAT_FAMILY, "video/quicktime", "video/quicktime", "mov", kKnowsAll, true,
		{{{Tracks::Any, Source::SampleTables}, kEstimate}},
		{{{Tracks::Any, Source::SampleTables}, kEstimate}},
		DurationSource::MediaHeader, false, false},
	{"avi", "AVI", Shown::Container,
		B_AVI_FORMAT_FAMILY, "video/x-msvideo", "video/x-msvideo", "avi", kKnowsAudioVideo, true,
		{{{Tracks::Any, Source::HeaderFrames}, kEstimate}},
		{{{Tracks::Pcm, Source::IndexBytes}, {Tracks::NotPcm, Source::IndexBlocks}, kEstimate}},
		DurationSource::LengthOverRate, false, false},
	{"matroska,webm", "Matroska, WebM", Shown::Container,
		B_MISC_FORMAT_FAMILY, "video/x-matroska", "audio/x-matroska", "mkv", kKnowsAll, true,
		{{{Tracks::Any, Source::FrameCountTag}, kCount, kEstimate}},
		{{{Tracks::Flac, Source::StreamInfo}, kCount, kEstimate}},
		DurationSource::Milliseconds, false, false},
	{"mpeg", "MPEG program and transport streams", Shown::Container,
		B_MPEG_FORMAT_FAMILY, "video/mpeg", "video/mpeg", "mpg", kKnowsSystems, false,
		kCounted, kCounted, DurationSource::Timestamps, false, false},
	{"mpegts", "MPEG program and transport streams", Shown::Container,
		B_MPEG_FORMAT_FAMILY, "video/mp2t", "video/mp2t", "ts", kKnowsSystems, false,
		kCounted, kCounted, DurationSource::Timestamps, false, false},
	{"mpegtsraw", "MPEG program and transport streams", Shown::No,
		B_MPEG_FORMAT_FAMILY, "video/mp2t", "video/mp2t", "ts", kKnowsSystems, false,
		kCounted, kCounted, DurationSource::Timestamps, false, false},
	{"flv", "FLV", Shown::Container,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kCounted, kCounted, DurationSource::Metadata, true, false},
	{"live_flv", "FLV", Shown::No,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kCounted, kCounted, DurationSource::Metadata, true, false},
	{"asf", "ASF", Shown::Container,
		B_ASF_FORMAT_FAMILY, "video/x-ms-asf", "audio/x-ms-wma", "asf",
		kKnowsAudio | B_KNOWS_ENCODED_VIDEO, true,
		kCounted, kCounted, DurationSource::PlayDuration, false, false},
	{"asf_o", "ASF", Shown::No,
		B_ASF_FORMAT_FAMILY, "video/x-ms-asf", "audio/x-ms-wma", "asf",
		kKnowsAudio | B_KNOWS_ENCODED_VIDEO, true,
		kCounted, kCounted, DurationSource::PlayDuration, false, false},
	{"voc", "VOC", Shown::Container,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kNoWays, kCounted, DurationSource::None, false, false},
	{"nut", "NUT", Shown::Container,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kCounted, kCounted, DurationSource::Timestamps, false, false},
	{"aac", "ADTS AAC", Shown::RawStream,
		B_MPEG_FORMAT_FAMILY, "audio/aac", "audio/aac", "aac", B_KNOWS_ENCODED_AUDIO, false,
		kNoWays, kCounted, DurationSource::None, false, false},
	{"amr", "AMR", Shown::RawStream,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kNoWays, kCounted, DurationSource::None, false, false},
	{"amrnb", "AMR", Shown::No,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kNoWays, kCounted, DurationSource::None, false, false},
	{"amrwb", "AMR", Shown::No,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kNoWays, kCounted, DurationSource::None, false, false},
	{"ac3", "AC-3", Shown::RawStream,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kNoWays, kCounted, DurationSource::None, false, false},
	{"eac3", "E-AC-3", Shown::RawStream,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kNoWays, kCounted, DurationSource::None, false, false},
	{"dts", "DTS", Shown::RawStream,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kNoWays, kCounted, DurationSource::None, false, false},
	{"wv", "WavPack", Shown::RawStream,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kNoWays, kCounted, DurationSource::None, false, false},
	{"mpegvideo", "MPEG video", Shown::RawStream,
		B_MPEG_FORMAT_FAMILY, "video/mpeg", "video/mpeg", "m2v", B_KNOWS_ENCODED_VIDEO, false,
		kCounted, kNoWays, DurationSource::BitRate, false, false},
	{"m4v", "MPEG-4 video", Shown::No,
		B_MPEG_FORMAT_FAMILY, "video/mp4v-es", "video/mp4v-es", "m4v", B_KNOWS_ENCODED_VIDEO, false,
		kCounted, kNoWays, DurationSource::BitRate, false, false},
	{"mp3", "MP3", Shown::Container,
		B_MPEG_FORMAT_FAMILY, "audio/mpeg", "audio/mpeg", "mp3", B_KNOWS_ENCODED_AUDIO, false,
		kNoWays, {{{Tracks::Any, Source::XingHeader}, kCount, kEstimate}}, DurationSource::None,
		false, false},
	{"dsf", "DSF", Shown::Container,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
		kNoWays, {{{Tracks::Any, Source::SampleCount}, kEstimate}}, DurationSource::None, false,
		false},
	// Tracker modules, played by libopenmpt: its song length, at the rate it renders at.
	{"libopenmpt", "Tracker modules (MOD, XM, S3M, IT, ...)", Shown::Container,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "mod", B_KNOWS_RAW_AUDIO, false,
		kNoWays, kEstimated, DurationSource::None, false, false},
	{"au", "Sun AU", Shown::No,
		B_MISC_FORMAT_FAMILY, "audio/basic", "audio/basic", "au", kKnowsAudio, false,
		kNoWays, {{{Tracks::Any, Source::StreamHeader}, kEstimate}}, DurationSource::None, false,
		false},
	{"caf", "CAF", Shown::No,
		B_MISC_FORMAT_FAMILY, "audio/x-caf", "audio/x-caf", "caf", kKnowsAudio, false,
		kNoWays, {{{Tracks::Any, Source::StreamHeader}, kEstimate}}, DurationSource::None, false,
		false},
	{"w64", "Wave64", Shown::No,
		B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "w64", kKnowsAudio, false,
		kNoWays, {{{Tracks::Any, Source::StreamHeader}, kEstimate}}, DurationSource::None, false,
		false},
};

// Any other demuxer: misc, nothing known in advance; a frame count its header states
// stands, every other length is estimated from what the demuxer gives.
constexpr Container kUnknownContainer = {"", "", Shown::No,
	B_MISC_FORMAT_FAMILY, kNoMime, kNoMime, "", 0, false,
	{{{Tracks::Any, Source::HeaderFrames}, kEstimate}}, kEstimated, DurationSource::Demuxer, false,
	false};

// The facts belong to the source, not the container: HeaderFrames counts as exact for AVI and for
// an unknown demuxer alike. Every source but None has a row. One added to the enum without a row
// here still compiles, but FactsOf() then reports it as Unknown.
constexpr MappingRow<Source, SourceFacts> kSourceFacts[] = {
	{Source::DataSize, {E::Exact, "from the data size (a cut-off file: the frames it really holds)"}},
	{Source::StreamHeader, {E::Exact, "from its header"}},
	{Source::LastPage, {E::Exact, "from the last page"}},
	{Source::SampleTables, {E::Exact, "from the sample tables and edit list"}},
	{Source::HeaderFrames, {E::Exact, "from the header"}},
	{Source::IndexBytes, {E::Exact, "from the index"}},
	{Source::IndexBlocks, {E::Exact, "from the samples of each indexed block (ADPCM, MP3, AC-3, ...)"}},
	{Source::FrameCountTag, {E::Exact, "from frame-count statistics tags"}},
	{Source::StreamInfo, {E::Exact, "from its STREAMINFO"}},
	{Source::XingHeader, {E::Exact, "from a Xing/Info header (whole MPEG frames, encoder delay and padding included)"}},
	{Source::SampleCount, {E::Exact, "from the header's sample count"}},
	{Source::Packets, {E::Counted, ""}},
	{Source::Duration, {E::Estimated, ""}},
};

// Every duration source but None has a row. A stored duration can still be an estimate: 1001
// frames at 24 a second last 41708.33 ms, which a file rounding to the millisecond gives as 41708,
// hence Estimated for Milliseconds.
constexpr MappingRow<DurationSource, DurationFacts> kDurationFacts[] = {
	{DurationSource::LengthOverRate, {E::Exact, "the frame count over the rate"}},
	{DurationSource::MediaHeader, {E::Exact, "from the track's header"}},
	{DurationSource::PlayDuration, {E::Exact, "from the header's play duration less its preroll"}},
	{DurationSource::LastPage, {E::Exact, "from the last page"}},
	{DurationSource::Milliseconds, {E::Estimated, "from the file's own, millisecond-rounded durations"}},
	{DurationSource::Timestamps, {E::Estimated, "from the first and last timestamps"}},
	{DurationSource::Metadata, {E::Estimated, "from the file's metadata"}},
	{DurationSource::BitRate, {E::Estimated, "from the file's size and bit rate"}},
	{DurationSource::Demuxer, {E::Estimated, "as its demuxer gives it"}},
};

}  // namespace

// Compares the whole name, so a key that lists several formats matches only as one string:
// "mov,mp4,m4a,3gp,3g2,mj2" finds the QuickTime row, while "mp4" alone gets the unknown container.
// The first match wins, so a second row with the same key would never be reached.
const Container& ContainerFor(const char* demuxerName)
{
	for (const Container& container : kContainers) {
		// The null test has to come first, since strcmp() must not be given a null pointer. A null
		// name therefore matches no row and ends at the fallback.
		if (demuxerName != nullptr && std::strcmp(container.demuxer, demuxerName) == 0)
			return container;
	}
	// This row stands outside kContainers, so a walk from BeginContainers() to EndContainers()
	// does not meet it.
	return kUnknownContainer;
}

const Container* BeginContainers()
{
	return std::begin(kContainers);
}

// One past the last row: a bound to compare with, not to read through.
const Container* EndContainers()
{
	return std::end(kContainers);
}

// Source::None has no row and comes back as Unknown, so a caller gets usable facts even for a
// track whose list of ways is empty.
SourceFacts FactsOf(Source source)
{
	return FindMapping(kSourceFacts, source).value_or(SourceFacts{E::Unknown, ""});
}

// The argument's type picks the table. Both enums are scoped and have a LastPage, and neither
// converts to the other, so the two cannot be mixed up.
DurationFacts FactsOf(DurationSource source)
{
	return FindMapping(kDurationFacts, source).value_or(DurationFacts{E::Unknown, ""});
}

// Judges only the way's tracks, not whether the file can answer its source. In AVI's audio list, a
// codec that RawAudioCodecFor() maps takes IndexBytes; any other fails that way, passes the next
// and takes IndexBlocks. In Matroska's, a codec other than FLAC skips StreamInfo and goes on to
// the packet count.
bool Applies(const Way& way, AVCodecID codec)
{
	switch (way.tracks) {
		case Tracks::Any:
			return true;
		case Tracks::Pcm:
			return RawAudioCodecFor(codec).has_value();
		// The exact opposite of the Pcm test, so a list holding both has one, and only one, of
		// them apply to a given codec.
		case Tracks::NotPcm:
			return !RawAudioCodecFor(codec).has_value();
		case Tracks::Flac:
			return codec == AV_CODEC_ID_FLAC;
	}
	// Reached only by a value that is none of the enumerators. Without it such a value would run
	// off the end of the function, which is undefined behaviour.
	return false;
}
