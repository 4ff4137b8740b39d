/*
 * Shares a block of memory between processes through a named mapping backed by the paging file.
 * create builds an access list for the current user and makes the mapping; open finds one by name.
 * Both pass the handle to view_of, and the resulting record owns view and handle until it is
 * destroyed.
 */
#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "plat/shared_record.h"

namespace plat {

namespace {

// "Local\" keeps the name within the logon session. Each byte becomes one wide character; the cast
// stops sign extension, so 0xE9 gives 0x00E9 and not 0xFFE9.
std::wstring object_name(std::string_view name) {
  std::wstring wide = L"Local\\";
  for (char ch : name) wide.push_back(static_cast<unsigned char>(ch));
  return wide;
}

class Win32Record final : public SharedRecord {
 public:
  Win32Record(HANDLE mapping, void* view, std::size_t size)
      : mapping_(mapping), view_(view), size_(size) {}
  ~Win32Record() override {
    UnmapViewOfFile(view_);
    CloseHandle(mapping_);
  }
  std::span<uint8_t> bytes() override { return {static_cast<uint8_t*>(view_), size_}; }

 private:
  HANDLE mapping_;
  void* view_;
  std::size_t size_;
};

// The user of the process token, as a copy the caller owns.
std::vector<uint8_t> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD length = 0;
  // Expected to fail: it only reports the length needed.
  GetTokenInformation(token, TokenUser, nullptr, 0, &length);
  std::vector<uint8_t> info(length);
  std::vector<uint8_t> sid;
  if (length != 0 && GetTokenInformation(token, TokenUser, info.data(), length, &length)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    // Copied because User.Sid points into info, which goes away on return.
    sid.assign(static_cast<uint8_t*>(user), static_cast<uint8_t*>(user) + GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

// Takes over the mapping handle: closed here if the view fails, otherwise by the record.
std::unique_ptr<SharedRecord> view_of(HANDLE mapping, std::size_t size) {
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (view == nullptr) {
    CloseHandle(mapping);
    return nullptr;
  }
  return std::make_unique<Win32Record>(mapping, view, size);
}

}  // namespace

std::unique_ptr<SharedRecord> SharedRecord::create(std::string_view name, std::size_t size) {
  // A DACL with one entry: full access for the current user, nobody else.
  std::vector<uint8_t> sid = current_user_sid();
  if (sid.empty()) return nullptr;
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_USER;
  // With TRUSTEE_IS_SID this field carries a SID pointer, not a text; sid must live until the list
  // is built.
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
  PACL acl = nullptr;
  if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) return nullptr;
  SECURITY_DESCRIPTOR sd;
  SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
  HANDLE mapping = nullptr;
  if (InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
      SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE)) {
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0,
                                 static_cast<DWORD>(size), object_name(name).c_str());
  }
  // Can go now, as the mapping has its own copy of the descriptor.
  LocalFree(acl);
  if (mapping == nullptr) return nullptr;
  return view_of(mapping, size);
}

std::unique_ptr<SharedRecord> SharedRecord::open(std::string_view name, std::size_t size) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, object_name(name).c_str());
  if (mapping == nullptr) return nullptr;
  return view_of(mapping, size);
}

// Nothing to delete: the system drops the mapping when its last handle and view are gone.
void SharedRecord::remove(std::string_view) {}

}  // namespace plat
