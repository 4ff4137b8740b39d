// The page boundary in portable code: the one rule for the files a page
// names (the full form Windows would open, then the places), the request
// that asks the person once per operation, and what the control counts of
// a page's tries.
#include <gtest/gtest.h>

#include <string>

#include "control/errors.h"
#include "control/page/page_path.h"
#include "control/page/page_request.h"
#include "control/page/page_state.h"
#include "control/page/page_texts.h"
#include "ui/scripted_ui.h"

namespace {

// Puts a page's requests through the checks that guard the user's files and keys, without a real
// dialog. A path is first normalised, then judged against lists of forbidden and allowed places,
// and a request gathers the accepted files so that one message box can ask about them together.
// The request tests create a ScriptedUi before the request, because confirm() takes its answer
// from there and leaves the shown text in its boxes. The state tests work on a bare AxControl,
// where AxBeginCall selects the page object whose tries are counted.
TEST(PagePath, NormalisesToTheFileWindowsWouldOpen) {
  // Normalising changes the form but keeps the case of the folder names:
  // "c:/users//kim/./Documents/a.txt" loses its empty and "." components, gets backslashes and a
  // capital drive letter, yet "users" stays lower case. Whoever compares the result with a folder
  // must therefore ignore case.
  const struct {
    const char* path;
    const char* full;  // nullptr: refused
  } cases[] = {
      {"C:\\Users\\kim\\Documents\\contract.pdf", "C:\\Users\\kim\\Documents\\contract.pdf"},
      {"c:/users//kim/./Documents/a.txt", "C:\\users\\kim\\Documents\\a.txt"},
      {"C:\\Users\\kim\\Documents\\..\\Desktop\\a.txt", "C:\\Users\\kim\\Desktop\\a.txt"},
      // Windows drops trailing dots and blanks of every component.
      {"C:\\windows.\\x", "C:\\windows\\x"},
      {"C:\\Users\\kim\\Documents\\a.txt. . ", "C:\\Users\\kim\\Documents\\a.txt"},
      {"D:\\out\\a.sig", "D:\\out\\a.sig"},
      // Relative, drive-relative and rooted names say nothing certain.
      {"report.txt", nullptr},
      {"C:report.txt", nullptr},
      {"\\Windows\\win.ini", nullptr},
      {"C:", nullptr},
      {"C:\\", nullptr},
      // Shares and the device namespaces, in either slash.
      {"\\\\server\\share\\a.txt", nullptr},
      {"//server/share/a.txt", nullptr},
      {"\\\\?\\C:\\a.txt", nullptr},
      {"\\\\.\\PhysicalDrive0", nullptr},
      // Streams, devices, short aliases, reserved characters.
      {"C:\\Users\\kim\\a.txt:hidden", nullptr},
      {"C:\\Users\\kim\\a.txt::$DATA", nullptr},
      {"C:\\Users\\kim\\nul", nullptr},
      {"C:\\Users\\kim\\COM1.txt", nullptr},
      {"C:\\Users\\kim\\con .txt", nullptr},
      {"C:\\Users\\kim\\lpt9", nullptr},
      {"C:\\PROGRA~1\\Travo\\AxMOVRA.ini", nullptr},
      {"C:\\Users\\kim\\DOCUME~2\\a.txt", nullptr},
      {"C:\\Users\\kim\\a?.txt", nullptr},
      {"C:\\Users\\kim\\a\x01.txt", nullptr},
      {"C:\\Users\\...\\a.txt", nullptr},
      {"C:\\..\\a.txt", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto full = AxNormalisePagePath(c.path);
    // A refusal is an empty optional. value_or gives both branches a text to print, so a wrong
    // result is reported instead of an empty optional being read.
    if (c.full == nullptr)
      EXPECT_FALSE(full) << c.path << " -> " << full.value_or("");
    else
      EXPECT_EQ(full.value_or("(refused)"), c.full) << c.path;
  }
  // The drive prefix counts towards the length: 3 + 260 = 263 characters are refused, 3 + 250 =
  // 253 are accepted.
  EXPECT_FALSE(AxNormalisePagePath("C:\\" + std::string(260, 'a')));
  EXPECT_TRUE(AxNormalisePagePath("C:\\" + std::string(250, 'a')));
}

// Fixed folders instead of the machine's own, so that the verdicts are the same on every system
// that runs the tests.
AxPagePlaces test_places() {
  AxPagePlaces places;
  places.forbidden = {"C:\\Windows",
                      "C:\\Windows\\System32",
                      "C:\\Program Files",
                      "C:\\Program Files (x86)",
                      "C:\\Users\\kim\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
                      "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp",
                      "D:\\Travo\\TravoMOVRA-SelvaneUniv"};
  // The last folder holds the bytes 0x81 0x41, one character in code page 949 whose second byte
  // equals an ASCII 'A'. Folding case byte by byte would make it equal to 0x81 0x61, which is
  // another character and so another user's folder.
  places.allowed = {"C:\\Users\\kim\\Documents", "C:\\Users\\kim\\Desktop",
                    "C:\\Users\\kim\\Downloads", "C:\\Users\\\x81\x41\\Documents"};
  return places;
}

TEST(PagePath, PlacesDecideWhatAPageMayName) {
  using V = AxPathVerdict;
  // A refusal outranks an allowed folder: Documents\NPKI\copy.der lies below an allowed place and
  // is still refused. A folder matches only up to a component's end, so DocumentsX is not
  // Documents and leads to a question. A path that has no normal form, such as one with PROGRA~1,
  // is refused as well.
  const struct {
    const char* path;
    AxPathVerdict verdict;
  } cases[] = {
      {"C:\\Users\\kim\\Documents\\contract.sig", V::allowed},
      {"c:\\USERS\\KIM\\documents\\sub\\a.txt", V::allowed},
      {"C:\\Users\\kim\\Desktop\\a.txt", V::allowed},
      {"C:\\Users\\kim\\DocumentsX\\a.txt", V::ask},
      {"C:\\Users\\kim\\a.txt", V::ask},
      {"E:\\removable\\a.txt", V::ask},
      // Never, whatever the person would say.
      {"C:\\Windows\\win.ini", V::refused},
      {"C:\\windows.\\x", V::refused},
      {"c:/windows/system32/drivers/etc/hosts", V::refused},
      {"C:\\Users\\kim\\Documents\\..\\..\\..\\Windows\\x.dll", V::refused},
      {"C:\\Users\\kim\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\run.bat",
       V::refused},
      {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\run.bat", V::refused},
      {"C:\\Program Files\\Travo\\TravoMOVRA-SelvaneUniv\\AxMOVRA.ini", V::refused},
      {"D:\\Travo\\TravoMOVRA-SelvaneUniv\\AxMOVRA.ini", V::refused},
      {"C:\\Program Files (x86)\\x.dll", V::refused},
      // The certificate stores, wherever they are.
      {"C:\\Program Files\\NPKI\\KISA\\root.der", V::refused},
      {"C:\\Users\\kim\\AppData\\LocalLow\\NPKI\\yessign\\USER\\x\\signPri.key", V::refused},
      {"E:\\npki\\signCert.der", V::refused},
      {"C:\\GPKI\\x.key", V::refused},
      {"C:\\Users\\kim\\Documents\\NPKI\\copy.der", V::refused},
      {"C:\\PROGRA~1\\x", V::refused},
      // A code-page-949 trail byte is no letter to fold.
      {"C:\\Users\\\x81\x41\\Documents\\a.txt", V::allowed},
      {"C:\\Users\\\x81\x61\\Documents\\a.txt", V::ask},
  };
  const AxPagePlaces places = test_places();
  // The raw path goes in, so the judgement has to normalise it first:
  // Documents\..\..\..\Windows\x.dll starts with an allowed folder but means C:\Windows\x.dll.
  for (const auto& c : cases)
    EXPECT_EQ(AxJudgePagePath(c.path, places), c.verdict) << c.path;
}

TEST(PageRequest, ReadsAlwaysAskWritesOnlyOutsideTheDocumentFolders) {
  ui::ScriptedUi ui;
  {
    AxPageRequest request(test_places(), kAxActionSignFile);
    EXPECT_EQ(request.write("C:\\Users\\kim\\Documents\\a.sig").value_or(""),
              "C:\\Users\\kim\\Documents\\a.sig");
    // A write into an allowed folder adds nothing to ask about, so confirm() returns 0 without
    // opening a box.
    EXPECT_FALSE(request.needed());
    EXPECT_EQ(request.confirm(), 0);
    EXPECT_TRUE(ui.boxes.empty());
  }
  {
    AxPageRequest request(test_places(), kAxActionSignFile);
    // The caller gets back the normalised path and has to open that one, since it is also the form
    // shown to the person. Here the slashes turn, the drive letter is capitalised and the trailing
    // dot goes.
    EXPECT_EQ(request.read("c:/users/kim/documents/a.txt.").value_or(""),
              "C:\\users\\kim\\documents\\a.txt");
    EXPECT_TRUE(request.needed());
    EXPECT_EQ(request.write("D:\\out\\a.sig").value_or(""), "D:\\out\\a.sig");
    EXPECT_FALSE(request.write("C:\\windows.\\a.sig")) << "refused before anything is asked";
    // One answer for two confirm() calls: the first takes the cancel, the second finds the queue
    // empty.
    ui.answers = {ui::kIdCancel};
    EXPECT_EQ(request.confirm(), AXERR_USER_CANCEL);
    ASSERT_EQ(ui.boxes.size(), 1u);
    const std::string& text = ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[0].caption, kAxCaptionPageRequest);
    EXPECT_NE(text.find(kAxActionSignFile), std::string::npos);
    EXPECT_NE(text.find(std::string(kAxLabelReadFile) + ": C:\\users\\kim\\documents\\a.txt"),
              std::string::npos)
        << "the full form the control opens is shown";
    EXPECT_NE(text.find(std::string(kAxLabelWriteFile) + ": D:\\out\\a.sig"), std::string::npos);
    // The refused write must leave no trace in the question; the other two paths do not contain
    // this word.
    EXPECT_EQ(text.find("windows"), std::string::npos);
    EXPECT_EQ(request.confirm(), 0) << "OK (the queue's default)";
  }
}

TEST(PageRequest, ShowsTheContentCutWholeAndTheReasons) {
  ui::ScriptedUi ui;
  AxPageRequest request(test_places(), kAxActionSign);
  // 199 ASCII bytes, then a two-byte character that would straddle the cut.
  request.content(std::string(199, 'a') + "\xc7\xd1" + std::string(50, 'b'));
  request.certificate("cn=kim,o=yessign,c=KR");
  EXPECT_FALSE(request.needed()) << "a text alone needs no question";
  // A reason alone is enough to make the question necessary: needed() was false just before, and
  // the confirm() that follows opens a box.
  request.because(kAxReasonHeldSet);
  EXPECT_EQ(request.confirm(), 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  const std::string& text = ui.boxes[0].text;
  // The two-byte character would fill bytes 200 and 201. The dots follow directly after the 199
  // letters, so neither half of that character nor a later 'b' is shown.
  EXPECT_NE(text.find(std::string(kAxLabelContent) + ": " + std::string(199, 'a') + "...\r\n"),
            std::string::npos)
      << "cut before the character that would not fit whole";
  EXPECT_NE(text.find("cn=kim,o=yessign,c=KR"), std::string::npos);
  EXPECT_NE(text.find(kAxReasonHeldSet), std::string::npos);
}

TEST(PageState, TenWrongPasswordsInARowLockTheSetForThatPageObject) {
  AxControl c;
  const char* dn = "cn=kim,o=yessign,c=KR";
  AxBeginCall(&c, 1);
  // Stops one short of the limit, so that the next failure would lock the set if the success below
  // did not clear the row.
  for (int i = 0; i < AX_PASSWORD_TRIES - 1; ++i) AxCountPasswordCheck(&c, dn, 60008);
  EXPECT_FALSE(AxSetLocked(&c, dn));
  AxCountPasswordCheck(&c, dn, 0);  // right: the row starts again
  for (int i = 0; i < AX_PASSWORD_TRIES - 1; ++i) AxCountPasswordCheck(&c, dn, 30033);
  // This code neither counts nor clears: the set is still open after it, and a single 60008 then
  // completes the row.
  AxCountPasswordCheck(&c, dn, 70001);  // not a password's failure
  EXPECT_FALSE(AxSetLocked(&c, dn));
  AxCountPasswordCheck(&c, dn, 60008);
  EXPECT_TRUE(AxSetLocked(&c, dn));
  EXPECT_FALSE(AxSetLocked(&c, "cn=other,o=yessign,c=KR"));
  // The count belongs to the pair of page object and DN. Switching to object 2 hides the lock, and
  // returning to object 1 finds it again, so beginning a call must not clear the counts.
  AxBeginCall(&c, 2);
  EXPECT_FALSE(AxSetLocked(&c, dn)) << "another page object's count";
  AxBeginCall(&c, 1);
  EXPECT_TRUE(AxSetLocked(&c, dn));
}

TEST(PageState, VidChecksAndTheCallsFreshness) {
  AxControl c;
  const char* dn = "cn=kim,o=yessign,c=KR";
  AxBeginCall(&c, 7);
  // Asks before it counts, as a caller would: the last permitted check still finds the allowance
  // open, and only counting it uses the allowance up.
  for (int i = 0; i < AX_VID_CHECKS; ++i) {
    EXPECT_FALSE(AxVidChecksUsed(&c, dn));
    AxCountVidCheck(&c, dn);
  }
  EXPECT_TRUE(AxVidChecksUsed(&c, dn));
  AxResetVidChecks(&c, dn);
  EXPECT_FALSE(AxVidChecksUsed(&c, dn));

  AxNoteCurrentSet(&c, true);
  c.multiSignOpen = true;
  EXPECT_TRUE(c.setFresh);
  // The same page object begins another call. That ends the freshness of the chosen set but must
  // leave an open signature series alone.
  AxBeginCall(&c, 7);
  EXPECT_FALSE(c.setFresh) << "a set chosen in an earlier call is held";
  EXPECT_TRUE(c.multiSignOpen) << "reading the error code between items keeps a series";
  // Noting a set again closes the series, even though this one is noted as not fresh.
  AxNoteCurrentSet(&c, false);
  EXPECT_FALSE(c.multiSignOpen);
}

}  // namespace
