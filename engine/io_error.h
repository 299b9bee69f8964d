#pragma once

#include "engine/error.h"

#include <string>
#include <string_view>

namespace velmora {

// Why a story file could not be opened or read.
enum class IoCause {
  kFileNotFound,
  kPathNotFound,
  kTooManyOpenFiles,
  kAccessDenied,
  kOther,
};

class IoError : public Error {
 public:
  IoError(IoCause cause, int error_number, std::string path);

  // Classifies a failed open or read of `path` by the system's error number
  // (errno on POSIX, GetLastError's on Windows).
  static IoError FromSystem(int error_number, std::string path);

  IoCause cause() const noexcept { return cause_; }
  int error_number() const noexcept { return error_number_; }
  const std::string& path() const noexcept { return path_; }

 private:
  IoCause cause_;
  int error_number_;
  std::string path_;
};

// The message the reader is shown for an I/O failure, in CP932 bytes.
std::string IoErrorMessage(IoCause cause, int error_number);

}  // namespace velmora
