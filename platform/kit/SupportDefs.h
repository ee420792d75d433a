// Fixed-width names and the status type shared by every kit.
// A status is 0 for success; any other value is an errno code whose strerror() text tells
// the user what went wrong.
#pragma once

#include <cerrno>
#include <cstdint>

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using uchar = unsigned char;

using status_t = int32;
using bigtime_t = int64;  // microseconds
using type_code = uint32;

constexpr status_t B_OK = 0;
constexpr status_t B_ERROR = EIO;
constexpr status_t B_BAD_VALUE = EINVAL;
constexpr status_t B_NO_MEMORY = ENOMEM;
constexpr status_t B_NAME_NOT_FOUND = ENOENT;
constexpr status_t B_NO_INIT = ENODEV;
constexpr status_t B_BAD_INDEX = ERANGE;
constexpr status_t B_NOT_SUPPORTED = ENOTSUP;
constexpr status_t B_TIMED_OUT = ETIMEDOUT;
constexpr status_t B_BAD_PORT_ID = EPIPE;     // the receiving looper has quit
constexpr status_t B_BAD_HANDLER = ESRCH;     // the handler belongs to no looper
constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;
