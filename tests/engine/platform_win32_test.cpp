// The engine's file layer on Windows: the platform's own numbers, the
// read-only sharing, CP932 names, and pipes read without waiting.
#include "engine/disk_story.h"
#include "engine/io_error.h"
#include "engine/line_reader.h"
#include "engine/memory_story.h"
#include "engine/whole_file.h"

#include "support/reader_messages.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace velmora {
namespace {

std::string Outcome(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const IoError& e) {
    return "error " + e.message();
  }
}

// A handle closed with the object.
struct Handle {
  explicit Handle(HANDLE h) : h(h) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE h;
};

Handle OpenWide(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
  return Handle(::CreateFileW(path.wstring().c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
}

// The platform's numbers are the reader's causes as they stand; any other
// number is shown as it is.
TEST(Win32Files, CauseAndMessageByNumber) {
  const struct {
    int error_number;
    IoCause cause;
    std::string message;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, IoCause::kFileNotFound, testing::kFileNotFound},
      {ERROR_PATH_NOT_FOUND, IoCause::kPathNotFound, testing::kPathNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, IoCause::kTooManyOpenFiles, testing::kTooManyOpenFiles},
      {ERROR_ACCESS_DENIED, IoCause::kAccessDenied, testing::kAccessDenied},
      {ERROR_SHARING_VIOLATION, IoCause::kOther, testing::OtherIoError(32)},
      {ERROR_INVALID_NAME, IoCause::kOther, testing::OtherIoError(123)},
      {ERROR_NO_DATA, IoCause::kOther, testing::OtherIoError(232)},
  };
  for (const auto& c : cases) {
    const IoError error = IoError::FromSystem(c.error_number, "path");
    EXPECT_EQ(error.cause(), c.cause) << c.error_number;
    EXPECT_EQ(error.message(), c.message) << c.error_number;
  }
}

// Missing files and folders as the platform reports them, through the
// reader's own relative paths with forward slashes and "..".
TEST(Win32Files, MissingFilesAndFolders) {
  testing::TempStory story;
  DiskStory files(story.work().string());
  EXPECT_EQ(Outcome([&] { return files.DetailText("000"); }), "error " + testing::kFileNotFound);
  std::filesystem::remove_all(story.root() / "text" / "detail_m");
  EXPECT_EQ(Outcome([&] { return files.DetailText("000"); }), "error " + testing::kPathNotFound);
  std::filesystem::create_directories(story.root() / "text" / "detail_m" / "dm_000.txt");
  EXPECT_EQ(Outcome([&] { return files.DetailText("000"); }), "error " + testing::kAccessDenied);
}

// Others may read a story file while the reader has it open, never write it;
// one that another program holds open for writing fails with its number.
TEST(Win32Files, OthersMayReadButNotWrite) {
  testing::TempStory story;
  story.WriteDetail("000", "line\r\n");
  const auto path = story.root() / "text" / "detail_m" / "dm_000.txt";
  DiskStory files(story.work().string());
  {
    const Handle writer = OpenWide(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Outcome([&] { return files.DetailText("000"); }), "error " + testing::OtherIoError(32));
  }
  {
    const Handle reader = OpenWide(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Outcome([&] { return files.DetailText("000"); }), "line\r\n");
  }
  LineReader open = LineReader::Open(path.string());
  const Handle writer = OpenWide(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  EXPECT_EQ(writer.h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
  const Handle reader = OpenWide(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(reader.h, INVALID_HANDLE_VALUE);
  std::string_view line;
  ASSERT_TRUE(open.Next(line));
  EXPECT_EQ(line, "line");
}

// A detail id's CP932 bytes name the file a Japanese Windows's ANSI calls
// would: a second byte 0x5C is part of its character, not a folder's end.
// Names match regardless of case, as the platform's do.
TEST(Win32Files, DetailIdsNameFilesAsCp932) {
  testing::TempStory story;
  const auto folder = story.root() / "text" / "detail_m";
  const struct {
    std::string id;
    std::wstring name;
  } cases[] = {
      {"\x95\\", L"dm_\u8868.txt"},    // 表
      {"\x82\xA0", L"dm_\u3042.txt"},  // あ
      {"\xB1", L"dm_\uFF71.txt"},      // ｱ, half-width
      {"abc", L"dm_ABC.txt"},
  };
  DiskStory files(story.work().string());
  for (const auto& c : cases) {
    {
      const Handle file = OpenWide(folder / c.name, GENERIC_WRITE, 0, CREATE_NEW);
      ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      ASSERT_TRUE(::WriteFile(file.h, c.id.data(), static_cast<DWORD>(c.id.size()), &written, nullptr));
    }
    EXPECT_EQ(Outcome([&] { return files.DetailText(c.id); }), c.id + "\r\n") << c.id;
  }
}

// Windows resolves ".." by the name alone, taking "\\" as a separator too: a
// detail id that leads out of the story's text/ folder, by either slash and
// whether or not its folders are there, is access denied, as on the page; one
// that stays inside reads its file, and the move table beside it reads as ever.
TEST(Win32Files, DetailIdsStayInsideTheTextFolder) {
  testing::TempStory story;
  story.WriteFile("secret.txt", "OUTSIDE-SECRET");
  story.WriteFile("text/secret.txt", "TEXT-SECRET");
  story.WriteFile("text/detail_m/dm_sub/001.txt", "inside");
  story.WriteMoveLines({"000,,000,,mend"});
  const struct {
    std::string id;
    std::string outcome;
  } cases[] = {
      {"x\\..\\..\\..\\secret", "error " + testing::kAccessDenied},
      {"x/../../../secret", "error " + testing::kAccessDenied},
      {"x\\..\\..\\..\\SECRET", "error " + testing::kAccessDenied},
      {"x\\..\\..\\..\\..\\nowhere", "error " + testing::kAccessDenied},
      // Out of detail_m/ is still inside text/: the page packs it too.
      {"x\\..\\..\\secret", "TEXT-SECRET\r\n"},
      {"sub\\001", "inside\r\n"},
      {"sub/001", "inside\r\n"},
  };
  DiskStory files(story.work().string());
  MemoryStory memory(files);
  for (const auto& c : cases) {
    EXPECT_EQ(Outcome([&] { return files.DetailText(c.id); }), c.outcome) << c.id;
    EXPECT_EQ(Outcome([&] { return memory.DetailText(c.id); }), c.outcome) << c.id;
  }
}

// A pipe is read as far as it holds bytes and never waited on: a writer that
// has sent nothing fails the read at once, one that has gone ends it.
TEST(Win32Files, PipesAreReadWithoutWaiting) {
  static std::atomic<int> count{0};
  const std::wstring name =
      L"\\\\.\\pipe\\velmora-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
  const auto pipe = [&] {
    return ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                              nullptr);
  };
  const std::string path(name.begin(), name.end());
  {
    const Handle writer(pipe());
    ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Outcome([&] { return std::string(WholeFile::Read(path).bytes()); }),
              "error " + testing::OtherIoError(ERROR_NO_DATA));
  }
  Handle writer(pipe());
  ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);
  LineReader reader = LineReader::Open(path);
  const std::string bytes = "000,a\r\nb\x1A" "after";
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(writer.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ::CloseHandle(writer.h);
  writer.h = INVALID_HANDLE_VALUE;
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "000,a");
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(reader.Next(line));
}

}  // namespace
}  // namespace velmora
