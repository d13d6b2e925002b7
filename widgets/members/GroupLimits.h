#pragma once

// The bounds the campus server sets on groups, the same for a group founded, renamed or
// made as a discussion.
namespace GroupLimits {
// A group's name: 2 to 10 UTF-16 code units.
constexpr int kMinNameLength = 2;
constexpr int kMaxNameLength = 10;
// At most this many members picked for a new group or discussion.
constexpr int kMaxMembers = 200;
} // namespace GroupLimits
