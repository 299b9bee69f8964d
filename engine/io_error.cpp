/*
 * Turns the cause of a failed story file access into the CP932 text the reader sees. The
 * constructor builds that text for the base class, while cause, number and path stay on the object
 * for callers to query.
 */
#include "engine/io_error.h"

#include <utility>

namespace velmora {
namespace {

// The texts are CP932 bytes; the comment shows each as the reader sees it.
// ﾌｧｲﾙが見つかりません
constexpr const char kFileNotFound[] =
    "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// 不正なﾌｧｲﾙ名です
constexpr const char kPathNotFound[] = "\x95s\x90\xB3\x82\xC8\xCC\xA7\xB2\xD9\x96\xBC\x82\xC5\x82\xB7";
// ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます
constexpr const char kTooManyOpenFiles[] =
    "\xB5\xB0\xCC\xDF\xDD\x82\xB5\x82\xBD\xCC\xA7\xB2\xD9\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC"
    "\x82\xB7";
// ﾌｧｲﾙへのｱｸｾｽが拒否されました
constexpr const char kAccessDenied[] =
    "\xCC\xA7\xB2\xD9\x82\xD6\x82\xCC\xB1\xB8\xBE\xBD\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82"
    "\xDC\x82\xB5\x82\xBD";
// I/O ｴﾗｰ (
constexpr const char kOtherPrefix[] = "I/O \xB4\xD7\xB0 (";

}  // namespace

// The path is kept for path() alone and never enters the message.
IoError::IoError(IoCause cause, int error_number, std::string path)
    : Error(IoErrorMessage(cause, error_number)),
      cause_(cause),
      error_number_(error_number),
      path_(std::move(path)) {}

std::string IoErrorMessage(IoCause cause, int error_number) {
  switch (cause) {
    case IoCause::kFileNotFound:
      return kFileNotFound;
    case IoCause::kPathNotFound:
      return kPathNotFound;
    case IoCause::kTooManyOpenFiles:
      return kTooManyOpenFiles;
    case IoCause::kAccessDenied:
      return kAccessDenied;
    case IoCause::kOther:
      break;
  }
  // Reached for kOther, the one cause whose text carries the number: error 5 ends the message with
  // "(5)".
  return kOtherPrefix + std::to_string(error_number) + ")";
}

}  // namespace velmora
