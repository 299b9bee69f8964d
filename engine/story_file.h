#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

// A story file that is not a regular file (a device) is read as one would
// be, up to its first Ctrl-Z or its end; one that never ends is cut off at
// this many bytes with the system's "file too large" error. A regular file
// reads its size when opened and this many bytes more, room to grow while
// it is read: a "regular" file that reads forever, such as one of the
// system's own that says it is empty, stops there too.
inline constexpr std::size_t kStreamLimit = std::size_t{64} << 20;

// The system's error numbers the engine raises itself: a path holding a NUL
// byte, or a file a story in memory does not have, is not found; a stream cut
// off at kStreamLimit is too large.
extern const int kFileNotFoundError;
extern const int kFileTooLargeError;
// And a detail path that leads outside the story's text/ folder is denied.
extern const int kAccessDeniedError;
// Whether the file system names a file by its path's bytes as they stand
// (POSIX), not by the CP932 characters they spell (Windows): a name made so
// on POSIX is one that a copy to Windows may not keep.
extern const bool kNamesAreBytes;

// One story file open for reading as the reader opens it: read only, others
// may read it but not write it while it is open, and never waiting, so a pipe
// with no writer opens at once and a read that would wait fails with the
// system's error instead. Errors are the system's own numbers. The one part
// of the engine that knows the platform, with the lookup and the memory
// below: one implementation for POSIX (platform_posix.cpp) and one for Win32
// (platform_win32.cpp) behind this interface.
class StoryFile {
 public:
  StoryFile() = default;
  // Throws IoError as the reader's opening of `path` would.
  static StoryFile Open(const std::string& path);

  StoryFile(StoryFile&& other) noexcept;
  StoryFile& operator=(StoryFile&& other) noexcept;
  StoryFile(const StoryFile&) = delete;
  StoryFile& operator=(const StoryFile&) = delete;
  ~StoryFile();

  // A regular file, whose size is known and which reads at any offset.
  bool regular() const { return regular_; }
  // A regular file's size now, or 0 when it cannot be told.
  std::uint64_t Size() const;
  // Up to `size` bytes from the current position into `out`; 0 at the end.
  // On failure, the system's error number in `error` and 0; past the bytes
  // one reading may take (see kStreamLimit), kFileTooLargeError.
  std::size_t Read(char* out, std::size_t size, int& error);
  // [offset, offset + size) of a regular file into `out`: the bytes read,
  // short of `size` when the file ends sooner or a read fails (its number
  // in `error`). Safe from several threads at once.
  std::size_t ReadAt(char* out, std::size_t size, std::uint64_t offset, int& error) const;
  // Back to the first byte; a stream stays where it is. The system's error
  // number, or 0.
  int Rewind();

 private:
  // The platform's open, for a path without NUL bytes: the handle, or -1 and
  // the system's error number in `error`.
  static std::intptr_t OpenHandle(const std::string& path, bool& regular, int& error);
  // The platform's read, as Read without its bound.
  std::size_t ReadSome(char* out, std::size_t size, int& error);
  void Close();

  std::intptr_t handle_ = -1;
  bool regular_ = false;
  std::uint64_t limit_ = 0;  // the most bytes Read hands out
  std::uint64_t read_ = 0;   // the bytes it has handed out
};

// The system's error number looking `path` up gives, or 0 when it is there.
// A lookup holds no handle, which threads of one process would wait on each
// other for.
int LookUpError(const std::string& path);

// Whether the file `path` names lies inside `folder` once the system has
// resolved both, as an open of it would. Windows resolves ".." by the name
// alone and takes "\\" as a separator too, so a detail id can lead out of the
// story there; a POSIX system resolves ".." through the folders that are
// there, and every path is taken as inside.
bool StaysInside(const std::string& path, const std::string& folder);

// A story folder copied from Windows keeps its files' names in the file
// system's own encoding, UTF-8 on a POSIX system, where a detail id holds
// them as CP932 bytes. The path with each part that is not ASCII in that
// encoding where only that name is there (a Japanese folder inside a detail
// id as well as the file's name), when no file has the path as it stands and
// one has that; empty otherwise, and always on Windows, whose calls convert
// CP932 names themselves. Opening and looking up a story file go through it.
std::string FileSystemName(const std::string& path);

// Zeroed memory straight from the system, for a buffer or a table too large
// for the heap to hand back; in huge pages when `huge` and the system has
// them; nullptr when the system has no room.
void* AllocatePages(std::size_t bytes, bool huge);
void FreePages(void* pages, std::size_t bytes);

}  // namespace velmora
