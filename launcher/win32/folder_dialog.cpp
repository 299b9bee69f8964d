/*
 * Shows the system's folder picker and returns the chosen path, or nothing on cancel; other COM
 * failures are thrown as runtime_error. The calling thread must have initialised COM beforehand.
 * Held releases the dialog and the chosen item on every way out, including a throw from Check.
 */
#include "launcher/win32/folder_dialog.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shobjidl.h>

#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// Releases a COM object at the end of its scope.
template <typename T>
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (object_ != nullptr) object_->Release();
  }
  T** out() { return &object_; }
  T* operator->() const { return object_; }

 private:
  T* object_ = nullptr;
};

// Throws what the dialog could not do, with the system's error number.
void Check(HRESULT result, const char* what) {
  // The cast prints the code unsigned: 0x80004005 reads 2147500037, not a negative number.
  if (FAILED(result))
    throw std::runtime_error(std::string("the folder dialog could not ") + what + " (error " +
                             std::to_string(static_cast<unsigned long>(result)) + ")");
}

}  // namespace

std::optional<std::filesystem::path> AskForFolder(const wchar_t* title) {
  Held<IFileOpenDialog> dialog;
  Check(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                           reinterpret_cast<void**>(dialog.out())),
        "be made");
  FILEOPENDIALOGOPTIONS options = 0;
  Check(dialog->GetOptions(&options), "be set up");
  // Limiting the choice to file system folders is what lets SIGDN_FILESYSPATH give a path below.
  Check(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST), "be set up");
  Check(dialog->SetTitle(title), "be set up");
  const HRESULT shown = dialog->Show(nullptr);
  // Cancelling comes back as a failed HRESULT, so it is sorted out before Check would throw.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
  Check(shown, "be shown");
  Held<IShellItem> item;
  Check(dialog->GetResult(item.out()), "give the folder chosen");
  wchar_t* name = nullptr;
  Check(item->GetDisplayName(SIGDN_FILESYSPATH, &name), "give the folder chosen");
  std::filesystem::path folder(name);
  ::CoTaskMemFree(name);
  return folder;
}

}  // namespace velmora
