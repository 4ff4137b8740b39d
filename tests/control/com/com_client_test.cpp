// The control library as a COM client sees it: registration entries, the
// registered type library against the method table, the interfaces a
// scripting host and the tray program use, and unregistration. Runs under
// Wine with the library loaded by path.
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AxSelvaneUniv.h"
#include "com_ids.h"
#include "plat/file.h"
#include "support/control_configuration.h"
#include "support/test_paths.h"

namespace {

// Loads the control library, has it register itself, and then looks at it from outside: through
// the registry, through the registered type library and through live objects. Each test holds its
// own Library for as long as it uses exports, and all but the class object test start with
// DllRegisterServer, because the registry is state they share. The suite enters COM and installs
// the configuration before an object is created. The unregistration test registers again at its
// end, so the tests can run in any order.
struct Param {
  const char* name;
  bool is_int;
};
// One method as the type library should describe it. params leaves out the result, which the type
// library lists as one more parameter at the end; int_result says whether that result is an int or
// a string.
struct MethodRow {
  int dispid;
  const char* name;
  bool int_result;
  std::vector<Param> params;
};
// Row order matters: row i is compared with function i of the type library and with vtable slot 7
// + i, so a row put in the wrong place fails every comparison from there on.
const std::vector<MethodRow> kMethods = {
#include "method_list.inc"
};

// Widens char by char without a code page, so it is right only for ASCII text such as the paths,
// ids and names used here.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
// Keeps only the low byte of each character, so it too needs ASCII input.
std::string narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

using Export = HRESULT(STDAPICALLTYPE*)();

// Holds one reference to the module and drops it at the end of the test. Code addresses and
// interface pointers taken from the library must not be used after that unless COM itself still
// keeps it loaded.
class Library {
 public:
  Library() : module_(LoadLibraryW(wide(tk_test::native_path(TK_CONTROL_DLL)).c_str())) {}
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // A missing export yields E_NOTIMPL, which no test expects, so it fails the comparison instead
  // of crashing on a null call. The cast goes through void* because compilers may warn about a
  // direct cast between unlike function types.
  HRESULT call(const char* name) const {
    auto fn = reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    return fn != nullptr ? fn() : E_NOTIMPL;
  }
  bool loaded() const { return module_ != nullptr; }

 private:
  HMODULE module_;
};

// The text of a value under HKEY_CLASSES_ROOT; "<none>" when it is missing.
std::string class_value(const std::wstring& key, const wchar_t* name = nullptr) {
  wchar_t buf[1024] = {};
  DWORD size = sizeof buf;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) !=
      ERROR_SUCCESS)
    return "<none>";
  return narrow(buf);
}

// Gives 0xFFFFFFFF when the value is missing or is not a DWORD; the tests expect 1, so the two
// cannot be confused.
DWORD class_dword(const std::wstring& key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS)
    return 0xFFFFFFFF;
  return value;
}

// Any failure to open the key counts as absent, not only a missing key. The handle is closed at
// once, since an open one would get in the way of a later deletion.
bool class_key_exists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// The toolkit folder of the test prefix holds the shipped configuration,
// so that the library's start succeeds.
void install_configuration() { tk_test::install_control_configuration(TK_CONFIG_DEFAULTS_DIR); }

class ComClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Enters a single-threaded apartment. It matches the "Apartment" model the library registers,
    // so CoCreateInstance hands out direct pointers and not proxies, and the identity comparisons
    // below can compare addresses.
    CoInitialize(nullptr);
    install_configuration();
  }
  static void TearDownTestSuite() { CoUninitialize(); }
};

const std::wstring kClassKey = std::wstring(L"CLSID\\") + kAxCLSIDText;
const std::wstring kAppIdKey = std::wstring(L"AppID\\") + kAxAPPIDText;

TEST_F(ComClient, RegistrationEntries) {
  Library lib;
  ASSERT_TRUE(lib.loaded());
  ASSERT_EQ(lib.call("DllRegisterServer"), S_OK);
  // The path goes through the same two conversions as a text read by class_value, so both sides
  // are equal byte for byte.
  const std::string module = narrow(wide(tk_test::native_path(TK_CONTROL_DLL)));
  const std::string clsid = narrow(kAxCLSIDText);

  EXPECT_EQ(class_value(L"AxSelvaneUniv.AxSelvaneUniv.1"), "AxSelvaneUniv Class");
  EXPECT_EQ(class_value(L"AxSelvaneUniv.AxSelvaneUniv.1\\CLSID"), clsid);
  EXPECT_EQ(class_value(L"AxSelvaneUniv.AxSelvaneUniv"), "AxSelvaneUniv Class");
  EXPECT_EQ(class_value(L"AxSelvaneUniv.AxSelvaneUniv\\CLSID"), clsid);
  // The name without a version leads to the one with a version, which in turn carries the class
  // id.
  EXPECT_EQ(class_value(L"AxSelvaneUniv.AxSelvaneUniv\\CurVer"), "AxSelvaneUniv.AxSelvaneUniv.1");

  const std::wstring& k = kClassKey;
  EXPECT_EQ(class_value(k), "AxSelvaneUniv Class");
  EXPECT_EQ(class_value(k + L"\\ProgID"), "AxSelvaneUniv.AxSelvaneUniv.1");
  EXPECT_EQ(class_value(k + L"\\VersionIndependentProgID"), "AxSelvaneUniv.AxSelvaneUniv");
  EXPECT_EQ(class_value(k + L"\\InprocServer32"), module);
  EXPECT_EQ(class_value(k + L"\\InprocServer32", L"ThreadingModel"), "Apartment");
  // These keys are plain markers: their presence is the whole message, so no value is read.
  for (const wchar_t* sub : {L"\\Programmable", L"\\Control", L"\\Insertable"})
    EXPECT_TRUE(class_key_exists(k + sub)) << narrow(sub);
  // The number after the comma is the resource number of the bitmap inside the library.
  EXPECT_EQ(class_value(k + L"\\ToolboxBitmap32"), module + ", 101");
  EXPECT_EQ(class_value(k + L"\\MiscStatus"), "0");
  // The subkey 1 is the content aspect. 131473 is 0x20191, the same status that GetMiscStatus
  // returns in StockControlInterfaces, so the two must be changed together.
  EXPECT_EQ(class_value(k + L"\\MiscStatus\\1"), "131473");
  EXPECT_EQ(class_value(k + L"\\TypeLib"), narrow(kAxLIBIDText));
  EXPECT_EQ(class_value(k + L"\\Version"), "1.0");
  EXPECT_EQ(class_dword(k + L"\\Elevation", L"Enabled"), 1u);
  EXPECT_EQ(class_value(k, L"AppID"), narrow(kAxAPPIDText));
  // The @ form points to a string resource; the minus sign marks 101 as a resource id, unlike the
  // bitmap's plain 101 above.
  EXPECT_EQ(class_value(k, L"LocalizedString"), "@" + module + ",-101");

  EXPECT_EQ(class_value(kAppIdKey), "AxSelvaneUniv_SL");
  EXPECT_EQ(class_value(kAppIdKey, L"DllSurrogate"), "");
  EXPECT_EQ(class_dword(kAppIdKey, L"ROTFlags"), 1u);
  EXPECT_EQ(class_value(L"AppID\\AxSelvaneUniv_SL.DLL", L"AppID"), narrow(kAxAPPIDText));

  CLSID by_prog_id{};
  // Lets COM follow the entries itself, which shows that they work together and not just that each
  // has the right text.
  ASSERT_EQ(CLSIDFromProgID(L"AxSelvaneUniv.AxSelvaneUniv", &by_prog_id), S_OK);
  EXPECT_TRUE(IsEqualCLSID(by_prog_id, CLSID_AxSelvaneUniv));
}

// Joins name and help text with "|" so that one comparison covers both. A member without help text
// gives a null BSTR, shown as nothing after the bar. The caller owns both strings, so they are
// freed here.
std::string name_of(ITypeInfo* ti, MEMBERID id) {
  BSTR name = nullptr;
  BSTR doc = nullptr;
  if (FAILED(ti->GetDocumentation(id, &name, &doc, nullptr, nullptr))) return "<none>";
  std::string text = narrow(name) + "|" + (doc != nullptr ? narrow(doc) : "");
  SysFreeString(name);
  SysFreeString(doc);
  return text;
}

// Every FUNCDESC of the registered library's vtable view of IAxSelvaneUniv
// against the table: order, dispatch id, names, help text and types.
TEST_F(ComClient, RegisteredTypeLibraryMatchesTheTable) {
  Library lib;
  ASSERT_EQ(lib.call("DllRegisterServer"), S_OK);
  ITypeLib* tl = nullptr;
  // Finds the library by its id and version 1.0 through the registry, so a wrong registration
  // fails here even if the type library itself is right.
  ASSERT_EQ(LoadRegTypeLib(LIBID_AxSelvaneUnivLib, 1, 0, LOCALE_NEUTRAL, &tl), S_OK);
  BSTR lib_doc = nullptr;
  // Index -1 asks about the library as a whole and not about one of its types.
  ASSERT_EQ(tl->GetDocumentation(-1, nullptr, &lib_doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(narrow(lib_doc), "AxSelvaneUniv 1.0 Type Library");
  SysFreeString(lib_doc);

  ITypeInfo* dispatch_view = nullptr;
  // For a dual interface this first gives the dispatch view, in which the HRESULT and the result
  // parameter are folded together.
  ASSERT_EQ(tl->GetTypeInfoOfGuid(IID_IAxSelvaneUniv, &dispatch_view), S_OK);
  HREFTYPE ref = 0;
  ITypeInfo* ti = nullptr;
  // Index -1 leads from the dispatch view to the vtable view of the same interface, the only one
  // of the two that shows HRESULTs and result pointers as the checks below expect them.
  ASSERT_EQ(dispatch_view->GetRefTypeOfImplType(-1, &ref), S_OK) << "a dual interface";
  ASSERT_EQ(dispatch_view->GetRefTypeInfo(ref, &ti), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(ti->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  // Counts only the interface's own methods; the seven inherited slots are not among them.
  ASSERT_EQ(attr->cFuncs, 165);
  ti->ReleaseTypeAttr(attr);

  for (UINT i = 0; i < kMethods.size(); ++i) {
    const MethodRow& m = kMethods[i];
    FUNCDESC* fd = nullptr;
    ASSERT_EQ(ti->GetFuncDesc(i, &fd), S_OK);
    SCOPED_TRACE(m.name);
    EXPECT_EQ(fd->memid, m.dispid);
    // oVft is a byte offset. Three IUnknown and four IDispatch methods come first, so the first
    // method sits in slot 7: offset 28 with 4-byte pointers, 56 with 8-byte ones.
    EXPECT_EQ(fd->oVft, static_cast<SHORT>((7 + i) * sizeof(void*))) << "vtable order by dispid";
    EXPECT_EQ(fd->invkind, INVOKE_FUNC);
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_HRESULT);
    EXPECT_EQ(name_of(ti, fd->memid), std::string(m.name) + "|method " + m.name);
    // One more than the table's parameters, for the result pointer at the end.
    ASSERT_EQ(fd->cParams, static_cast<SHORT>(m.params.size() + 1));
    // Room for the method's own name in front and the result's name at the end: a method with two
    // parameters gets four places. Unused places stay null.
    std::vector<BSTR> names(m.params.size() + 2);
    UINT got = 0;
    ASSERT_EQ(ti->GetNames(fd->memid, names.data(), static_cast<UINT>(names.size()), &got), S_OK);
    for (std::size_t p = 0; p < m.params.size(); ++p) {
      const ELEMDESC& e = fd->lprgelemdescParam[p];
      EXPECT_EQ(e.tdesc.vt, m.params[p].is_int ? VT_INT : VT_BSTR) << m.params[p].name;
      EXPECT_TRUE(e.paramdesc.wParamFlags & PARAMFLAG_FIN);
      // names[0] is the method, so parameter p is found at p + 1. GetNames may deliver fewer names
      // than there is room for, and only delivered ones are compared.
      if (p + 1 < got) {
        EXPECT_EQ(narrow(names[p + 1]), m.params[p].name);
      }
    }
    // The result is the last parameter: a pointer to an int or a BSTR, marked both as output and
    // as return value. That mark is what lets script use it as the call's value.
    const ELEMDESC& ret = fd->lprgelemdescParam[m.params.size()];
    EXPECT_EQ(ret.tdesc.vt, VT_PTR);
    ASSERT_NE(ret.tdesc.lptdesc, nullptr);
    EXPECT_EQ(ret.tdesc.lptdesc->vt, m.int_result ? VT_INT : VT_BSTR);
    EXPECT_EQ(ret.paramdesc.wParamFlags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL),
              PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    // GetNames passes ownership of each string it delivers, and got says how many there are.
    for (UINT n = 0; n < got; ++n) SysFreeString(names[n]);
    ti->ReleaseFuncDesc(fd);
  }
  ti->Release();
  dispatch_view->Release();
  tl->Release();
}

// Calls a method by dispatch id as a scripting host does. Invoke wants the arguments last one
// first, so a caller with several must reverse them. The caller keeps ownership of the arguments
// and must clear a string result. A failed call is recorded but the test goes on.
VARIANT invoke(IDispatch* d, DISPID id, std::vector<VARIANT> args = {}) {
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                      nullptr),
            S_OK)
      << id;
  return result;
}

TEST_F(ComClient, ScriptingHostAndTrayInterfaces) {
  Library lib;
  ASSERT_EQ(lib.call("DllRegisterServer"), S_OK);
  IDispatch* control = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AxSelvaneUniv, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&control)),
            S_OK);

  IObjectSafety* safety = nullptr;
  ASSERT_EQ(control->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
  constexpr DWORD kSafe = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  // Both options must be reported as supported and already enabled before anything is set, and
  // setting them again must be accepted.
  for (REFIID iid : {IID_IDispatch, IID_IPersistStreamInit}) {
    DWORD supported = 0;
    DWORD enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, kSafe);
    EXPECT_EQ(enabled, kSafe);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(iid, kSafe, kSafe), S_OK);
  }
  safety->Release();

  IProvideClassInfo2* info = nullptr;
  ASSERT_EQ(control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);
  GUID source{};
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  // The event interface named here has to be the one whose connection point is found further down,
  // or a host would look for events in the wrong place.
  EXPECT_TRUE(IsEqualGUID(source, DIID__IAxSelvaneUnivEvents));
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(info->GetClassInfo(&coclass), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_AxSelvaneUniv));
  coclass->ReleaseTypeAttr(attr);
  coclass->Release();
  info->Release();

  IConnectionPointContainer* points = nullptr;
  ASSERT_EQ(
      control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)),
      S_OK);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(points->FindConnectionPoint(DIID__IAxSelvaneUnivEvents, &point), S_OK);
  DWORD cookie = 0;
  // The control serves as its own event sink, since any IDispatch will do. A sink is held by
  // reference, so without the Unadvise the control would keep itself alive.
  EXPECT_EQ(point->Advise(control, &cookie), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  point->Release();
  EXPECT_EQ(points->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
  points->Release();

  // The tray program's calls: dispatch ids 2 and 8 without arguments,
  // returning an int. No window can be made here: the settings dialog
  // counts as cancelled (-1) and the manager gives its dialog's end code
  // for cancel (2).
  for (const auto& [id, result] : {std::pair<DISPID, int>{2, -1}, {8, 2}}) {
    VARIANT r = invoke(control, id);
    // Both types keep a 32-bit value in the same place of the union, so intVal reads either.
    EXPECT_TRUE(r.vt == VT_INT || r.vt == VT_I4) << id;
    EXPECT_EQ(r.intVal, result) << id;
  }
  VARIANT code = invoke(control, 11);  // GetErrorCode, from the second instance
  EXPECT_EQ(code.intVal, 0);           // the manager's, which ran last
  VARIANT own = invoke(control, 78);  // ComGetErrorCode of the page's object itself
  EXPECT_EQ(own.intVal, 0);

  // A string through Invoke: BASE64Encode.
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(L"abc");
  // The bytes 61 62 63 split into the 6-bit values 24, 22, 9 and 35, which are Y, W, J and j;
  // three bytes need no padding.
  VARIANT encoded = invoke(control, 51, {arg});
  ASSERT_EQ(encoded.vt, VT_BSTR);
  EXPECT_EQ(narrow(encoded.bstrVal), "YWJj");
  VariantClear(&encoded);
  VariantClear(&arg);

  EXPECT_EQ(lib.call("DllCanUnloadNow"), S_FALSE) << "the object and the second instance hold it";
  control->Release();
  EXPECT_EQ(lib.call("DllCanUnloadNow"), S_FALSE) << "the second instance stays";
}

template <class I>
I* query(IUnknown* object, REFIID iid) {
  I* out = nullptr;
  EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
  return out;
}

TEST_F(ComClient, StockControlInterfaces) {
  Library lib;
  ASSERT_EQ(lib.call("DllRegisterServer"), S_OK);
  IUnknown* control = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AxSelvaneUniv, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&control)),
            S_OK);
  // Every interface the control answers for leads back to one identity.
  const IID* listed[] = {&IID_IAxSelvaneUniv,
                         &IID_IDispatch,
                         &IID_IViewObjectEx,
                         &IID_IViewObject2,
                         &IID_IViewObject,
                         &IID_IOleInPlaceObjectWindowless,
                         &IID_IOleInPlaceObject,
                         &IID_IOleWindow,
                         &IID_IOleInPlaceActiveObject,
                         &IID_IOleControl,
                         &IID_IOleObject,
                         &IID_IPersistStreamInit,
                         &IID_IPersist,
                         &IID_ISupportErrorInfo,
                         &IID_IConnectionPointContainer,
                         &IID_ISpecifyPropertyPages,
                         &IID_IQuickActivate,
                         &IID_IPersistStorage,
                         &IID_IDataObject,
                         &IID_IProvideClassInfo,
                         &IID_IProvideClassInfo2,
                         &IID_IObjectSafety};
  for (const IID* iid : listed) {
    IUnknown* face = query<IUnknown>(control, *iid);
    ASSERT_NE(face, nullptr);
    // COM promises a stable address only for IUnknown; the other interface pointers may differ
    // from each other, so each is asked for its IUnknown before comparing.
    IUnknown* identity = query<IUnknown>(face, IID_IUnknown);
    EXPECT_EQ(identity, control);
    identity->Release();
    face->Release();
  }
  IUnknown* none = nullptr;
  // Shows that the control does not simply say yes to every id.
  EXPECT_EQ(control->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&none)),
            E_NOINTERFACE);

  auto* ole = query<IOleObject>(control, IID_IOleObject);
  DWORD status = 0;
  EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, 0x20191u);
  SIZEL extent{1234, 567};
  // Besides storing the size this marks the object as changed, which the IsDirty check below
  // relies on.
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &extent), S_OK);
  ole->Release();

  // The extent is all that persists, and it comes back.
  auto* persist = query<IPersistStreamInit>(control, IID_IPersistStreamInit);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  IStream* stream = nullptr;
  // TRUE makes the stream free its memory with its last release.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  // TRUE also clears the changed mark, so IsDirty turns from S_OK to S_FALSE.
  EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  IUnknown* other = nullptr;
  // A second object is used because reading the size back from the first would prove nothing about
  // the stream.
  ASSERT_EQ(CoCreateInstance(CLSID_AxSelvaneUniv, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&other)),
            S_OK);
  auto* other_persist = query<IPersistStreamInit>(other, IID_IPersistStreamInit);
  LARGE_INTEGER start{};
  // Saving left the position at the end; without the rewind Load would find nothing to read.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(other_persist->Load(stream), S_OK);
  auto* other_ole = query<IOleObject>(other, IID_IOleObject);
  SIZEL loaded{};
  EXPECT_EQ(other_ole->GetExtent(DVASPECT_CONTENT, &loaded), S_OK);
  EXPECT_EQ(loaded.cx, 1234);
  EXPECT_EQ(loaded.cy, 567);
  other_ole->Release();
  other_persist->Release();
  other->Release();
  stream->Release();
  persist->Release();

  auto* view = query<IViewObjectEx>(control, IID_IViewObjectEx);
  RECTL bounds{0, 0, 10, 10};
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr,
                       nullptr, 0),
            S_OK)
      << "draws nothing";
  view->Release();
  auto* in_place = query<IOleInPlaceObjectWindowless>(control, IID_IOleInPlaceObjectWindowless);
  // Starts with a value that is not null, so the check can tell that the failing call cleared it.
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(in_place->GetWindow(&window), E_FAIL) << "windowless";
  EXPECT_EQ(window, nullptr);
  in_place->Release();
  auto* errors = query<ISupportErrorInfo>(control, IID_ISupportErrorInfo);
  // Only the control's own interface offers rich error information.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IAxSelvaneUniv), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  errors->Release();
  control->Release();
}

TEST_F(ComClient, UnregistrationRemovesTheEntries) {
  Library lib;
  ASSERT_EQ(lib.call("DllRegisterServer"), S_OK);
  ASSERT_EQ(lib.call("DllUnregisterServer"), S_OK);
  for (const std::wstring& key : {std::wstring(L"AxSelvaneUniv.AxSelvaneUniv.1"),
                                  std::wstring(L"AxSelvaneUniv.AxSelvaneUniv"), kClassKey,
                                  kAppIdKey, std::wstring(L"AppID\\AxSelvaneUniv_SL.DLL")})
    EXPECT_FALSE(class_key_exists(key)) << narrow(key);
  // The parent keys are shared with every other class on the system, so removal must stop below
  // them.
  EXPECT_TRUE(class_key_exists(L"CLSID"));
  EXPECT_TRUE(class_key_exists(L"AppID"));
  ITypeLib* tl = nullptr;
  EXPECT_NE(LoadRegTypeLib(LIBID_AxSelvaneUnivLib, 1, 0, LOCALE_NEUTRAL, &tl), S_OK);
  // The harness and other tests find it registered again.
  EXPECT_EQ(lib.call("DllRegisterServer"), S_OK);
}

TEST_F(ComClient, ClassObjectOnlyForTheControl) {
  Library lib;
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  // Takes no reference of its own, so there is nothing to free, and the handle is good only while
  // lib lives.
  HMODULE m = GetModuleHandleW(L"AxSelvaneUniv.dll");
  ASSERT_NE(m, nullptr);
  auto get = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(m, "DllGetClassObject")));
  ASSERT_NE(get, nullptr);
  IClassFactory* factory = nullptr;
  // An interface id stands in for a class the library does not know.
  EXPECT_EQ(get(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(get(CLSID_AxSelvaneUniv, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IUnknown* object = nullptr;
  // A first argument that is not null asks for aggregation. The factory is merely an IUnknown at
  // hand; the request must be refused whatever the outer object is.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown,
                                    reinterpret_cast<void**>(&object)),
            CLASS_E_NOAGGREGATION);
  factory->Release();
}

}  // namespace
