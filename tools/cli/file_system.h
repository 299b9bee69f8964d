#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The tools' one file interface: every call on files, descriptors, the
// standard streams and interrupts in which the platforms differ, and nothing
// else. One implementation for POSIX (file_system_posix.cpp) and one for
// Windows (file_system_win32.cpp); each hands every path to the system
// through the engine's ToSystemName, as the readers do, so a path names one
// file for every program. What may be written and how (output_rules.h,
// output_file.h) is decided above this, once. Errors are errno's numbers;
// descriptors are binary and never handed on to a child.

enum class FileKind { kNone, kRegular, kFolder, kLink, kOther };

// Which file a name leads to: two names with one identity are one file,
// whether through a link, a second hard link or (on Windows) another case.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a look-up found.
struct FileFacts {
  FileKind kind = FileKind::kNone;  // kNone: nothing there, or it could not be looked up
  int error = 0;                    // ENOENT when nothing is there, else why the look-up failed
  FileIdentity identity;
  bool read_only = false;  // its own mode (or attribute) forbids writing, whoever writes
  unsigned mode = 0;       // the permission bits, on POSIX
};

// What is at `path`: with `follow_links` the file its links lead to, else
// the name itself (a link is kLink).
FileFacts LookUp(const std::string& path, bool follow_links = true);
// What the open descriptor `fd` is.
FileFacts LookUpOpen(int fd);

// `path` made absolute, every link of the part of it that is there followed
// and "." and ".." resolved, for a name that may not be there yet; empty,
// with `error` set, when it cannot be.
std::string RealPath(const std::string& path, int& error);

// The path of `name` in the folder `folder`, with the platform's separator
// (RealPath's "\\?\" form on Windows takes no other).
std::string PathIn(const std::string& folder, std::string_view name);

// The names in `folder` but "." and "..", in no order; a name the story's
// bytes cannot spell (on Windows, one with a character CP932 lacks) is left
// out and counted in `unnamed`.
std::vector<std::string> FolderNames(const std::string& folder, int& error, std::size_t* unnamed = nullptr);

// Makes `folder` and each folder above it that is missing; errno, or 0.
int MakeFolders(const std::string& folder);

// Opens `path` to read, never waiting on it (a FIFO opens at once); the
// descriptor, or -1 with `error` set.
int OpenToRead(const std::string& path, int& error);
// Makes the file `path`, which must not be there (not even as a link), to
// write it, with POSIX's 0666 less the umask, and notes it as a temporary
// file that an interrupt removes (see NoteTemporary), with no moment between
// for an interrupt to leave it behind. The descriptor and in `slot` where it
// is noted, or -1 with `error` set.
int CreateTemporary(const std::string& path, int& error, int& slot);
// Opens `path` to add to its end, making it if need be, never through a
// link at the name and never waiting on it; the descriptor, or -1.
int OpenToAppend(const std::string& path, int& error);
// A file of no name, for work handed to a child process and read back: in
// memory, or a temporary file that goes when it is closed. The descriptor,
// or -1 with `error` set.
int OpenScratchFile(int& error);
// Back to the first byte of the file open on `fd`; errno, or 0.
int Rewind(int fd);
// Gives the file open on `fd` the permission bits `mode` (nothing on
// Windows); errno, or 0.
int SetMode(int fd, unsigned mode);

// Up to `size` bytes from `fd`: the number read, 0 at the end, or -1 with
// `error` set.
long ReadSome(int fd, char* data, std::size_t size, int& error);
// All of `bytes` to `fd`; errno, or 0. Allocates nothing, so that it works
// when memory has run out.
int WriteAll(int fd, std::string_view bytes);
// errno, or 0.
int CloseFile(int fd);
// Whether `fd` is a terminal (on Windows, a console).
bool IsTerminal(int fd);

// Puts the file `from` in the place of `to`, replacing what is there;
// errno, or 0.
int RenameOver(const std::string& from, const std::string& to);
// errno, or 0.
int RemoveFile(const std::string& path);

// The temporary files an interrupt removes before it ends the process: from
// the first one noted on, SIGINT, SIGTERM and SIGHUP (Ctrl-C and Ctrl-Break
// on Windows) remove those still noted, then end the process as they
// would. NoteTemporary returns a slot (-1 when none is free).
int NoteTemporary(const std::string& path);
void ForgetTemporary(int slot);

// Gives each of the standard descriptors 0, 1 and 2 that is closed a
// descriptor of the null device opened the wrong way round, so that reading
// or writing it fails as a closed one would and no file a tool opens takes
// its number; and makes all three binary, so a transcript's bytes are the
// same on every platform.
void ReserveStandardStreams();
// Lets a write beyond the file-size limit fail with EFBIG, to be reported,
// rather than end the process with SIGXFSZ before it can say a word.
void ReportFileSizeLimit();

// The program's arguments after its name, as the story's bytes: on POSIX
// argv as it is; on Windows the command line's own characters converted as
// every path is (to CP932), whatever this Windows's code page, so that a
// Japanese folder named there is the one the calls below find. An argument
// with a character CP932 lacks is kept as the run-time gave it.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The folder of this program's own file; empty when it cannot be told.
std::string ProgramFolder();
// How another of the tools, `name`, can be run from here, as a command line
// says it: by name when it is on PATH, else the one installed or built
// beside this program, else by name.
std::string ToolCommand(const std::string& name);

}  // namespace velmora
