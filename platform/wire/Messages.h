// What the caller and the parsing helper say to each other over their socket, in the
// byte order of the machine (both are the same build):
//   ready    helper to caller, once its sandbox is in place: header only
//   request  caller to helper, with the file's descriptor attached (SCM_RIGHTS): the
//            dropped file's leaf name (for extension hints) and its size
//   answer   helper to caller: every record of the report (MediaRecords)
// and, between the caller and the opener (the process that opens dropped files for it):
//   open     caller to opener: the path of a dropped file, and whether only to look at it;
//            or, for a walk, a folder to open and list (its name, with the descriptor of
//            the folder it is in attached, if any)
//   opened   opener to caller: the open's status and the file's size, with the descriptor
//            attached when it opened; for a look, EISDIR for a folder, ENOTDIR for anything
//            else, or why it cannot be looked at
//   folder   opener to caller: a folder's open status, device and inode, with its
//            descriptor attached when it opened; the entries follow then
//   entries  opener to caller: a part of a folder's listing (the regular files and folders
//            in it), the last part with the listing's status
// Each message is a header (magic, version, body length) and its body. The caller trusts
// nothing in an answer: the decoder checks the version, bounds every length and count,
// checks every status and flag, every text field's termination, and that nothing trails.
// Plain functions of their arguments: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/SupportDefs.h"
#include "media/MediaRecords.h"

namespace wire {

constexpr uint32 kVersion = 3;
constexpr size_t kHeaderSize = 12;
// A report line shows some 500 bytes of it.
constexpr size_t kMaxCopyright = 64 * 1024;
// FFmpeg itself stops at 1000 streams.
constexpr int32 kMaxTracks = 4096;
constexpr size_t kMaxName = 255;
constexpr size_t kMaxPath = 4095;
constexpr size_t kMaxBody = 8 * 1024 * 1024;

enum class Kind : uint32 { Ready, Request, Answer, Open, Opened, Folder, Entries };

// The most entries a part of a listing carries: a part stays far below kMaxBody.
constexpr size_t kMaxEntries = 1024;

// The helper's channel to the caller: its only descriptor when it starts.
constexpr int kChannel = 3;

// The helper's limits. A file whose parse needs more memory is not a media file.
constexpr uint64 kAddressSpaceLimit = 512ull * 1024 * 1024;
constexpr uint64 kCpuSecondsLimit = 60;  // over all the reports of a kept helper
constexpr uint64 kDescriptorLimit = 8;

// How the helper ends by itself.
enum ExitCode : int {
	kExitDone = 0,           // the caller closed the channel
	kExitNoSandbox = 70,     // it could not confine itself, so it parsed nothing
	kExitOutOfMemory = 71,   // past its address space limit
	kExitBadRequest = 72,    // a request it could not read
};

struct Request {
	std::string name;  // a leaf name: no '/', no NUL, at most kMaxName bytes
	int64 size = 0;
};

// The body length that `header` announces for a message of `kind`, or nothing when the
// header is not one of ours, not this version, or announces more than kMaxBody.
std::optional<size_t> BodyLength(std::span<const uint8> header, Kind kind);

std::string EncodeReady();
std::string EncodeRequest(const Request& request);
std::string EncodeAnswer(const MediaRecords& records);

// The whole message, header included; nothing when anything in it is out of bounds.
std::optional<Request> DecodeRequest(std::span<const uint8> message);
std::optional<MediaRecords> DecodeAnswer(std::span<const uint8> message);

struct Opened {
	status_t status = B_NO_INIT;
	int64 size = 0;
};

// What the opener is asked to do with a path.
enum class Ask : uint8 {
	Open,        // open the dropped file
	Look,        // whether it is a folder, opening nothing
	ListFolder,  // open it as a folder of a walk, from the descriptor attached (none: as a
	             // path), and list it
};
constexpr Ask kLastAsk = Ask::ListFolder;

struct Open {
	std::string path;
	Ask ask = Ask::Open;
	bool throughLink = false;  // ListFolder: open the folder through a link in its place
	bool followLinks = false;  // ListFolder: links in it taken as what they lead to, else left out
};

struct FolderOpened {
	status_t status = B_NO_INIT;
	uint64 device = 0;
	uint64 inode = 0;
};

struct FolderEntry {
	std::string name;  // a leaf name: not empty, "." or "..", no '/', no NUL, at most kMaxName
	bool folder = false;
};

struct Entries {
	std::vector<FolderEntry> entries;  // at most kMaxEntries
	bool last = false;
	status_t status = B_OK;  // the listing's, in the last part; B_OK in the others
};

std::string EncodeOpen(const Open& open);
std::string EncodeOpened(const Opened& opened);
// A path of at most kMaxPath bytes with no NUL in it, or nothing.
std::optional<Open> DecodeOpen(std::span<const uint8> message);
std::string EncodeFolderOpened(const FolderOpened& folder);
std::optional<FolderOpened> DecodeFolderOpened(std::span<const uint8> message);
std::string EncodeEntries(const Entries& entries);
// Entries within their bounds, each name a leaf name, or nothing.
std::optional<Entries> DecodeEntries(std::span<const uint8> message);
// A status in range and a size that is positive exactly when the status is B_OK, or nothing.
std::optional<Opened> DecodeOpened(std::span<const uint8> message);

// A name the request can carry: the leaf of `path`, or nothing when that is not one.
std::optional<std::string> RequestName(const std::string& path);

}  // namespace wire
