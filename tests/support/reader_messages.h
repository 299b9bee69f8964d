#pragma once

#include <string>

namespace velmora::testing {

// The reader's messages for a story file it cannot read, in CP932.
// ﾌｧｲﾙが見つかりません
inline const std::string kFileNotFound =
    "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// 不正なﾌｧｲﾙ名です
inline const std::string kPathNotFound = "\x95s\x90\xB3\x82\xC8\xCC\xA7\xB2\xD9\x96\xBC\x82\xC5\x82\xB7";
// ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます
inline const std::string kTooManyOpenFiles =
    "\xB5\xB0\xCC\xDF\xDD\x82\xB5\x82\xBD\xCC\xA7\xB2\xD9\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7";
// ﾌｧｲﾙへのｱｸｾｽが拒否されました
inline const std::string kAccessDenied =
    "\xCC\xA7\xB2\xD9\x82\xD6\x82\xCC\xB1\xB8\xBE\xBD\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD";
// I/O ｴﾗｰ (N)
inline std::string OtherIoError(int error_number) { return "I/O \xB4\xD7\xB0 (" + std::to_string(error_number) + ")"; }

// ﾃｷｽﾄが長すぎて表示できません (N ﾊﾞｲﾄ; 上限 16,777,216 ﾊﾞｲﾄ), N as written ("16,777,217")
inline std::string TooLong(const std::string& shown_bytes) {
  return "\xC3\xB7\xBD\xC4\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xC4\x95\x5C\x8E\xA6\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
         "\x82\xF1 (" +
         shown_bytes + " \xCA\xDE\xB2\xC4; \x8F\xE3\x8C\xC0 16,777,216 \xCA\xDE\xB2\xC4)";
}

// What the reader shows where a story has a folder instead of a file: POSIX
// opens the folder and fails the read ("is a directory", 21), Windows refuses
// to open it at all.
#ifdef _WIN32
inline const std::string kFolderAsFile = kAccessDenied;
#else
inline const std::string kFolderAsFile = OtherIoError(21);
#endif

}  // namespace velmora::testing
