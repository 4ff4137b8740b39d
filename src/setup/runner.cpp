/*
 * Runs a whole installation or removal: run_setup loads the tables, then install or remove opens
 * the progress window, has the plan built, passes it to run_plan and shows the result. run_plan
 * hands each action to an Executor, which calls the platform and answers with an Outcome. Files to
 * be copied, registered, loaded or deleted are compared with the hash list first. Failures are
 * gathered by step in a RunReport, from which the final texts and icons are chosen.
 */
#include "setup/runner.h"

#include "setup/texts.h"
#include "ui/ui.h"

namespace setup {
namespace {

constexpr unsigned kOkCancel = 0x1;

// item may be filled on success too; it is read only when ok is false. Left empty, the step is
// reported by its label alone.
struct Outcome {
  bool ok;
  std::string item;  // what failed, when there is a name for it
};

// One overload for each alternative of Action: std::visit does not compile when one is missing, so
// a new action needs its operator here.
struct Executor {
  const HashList& hashes;
  Platform& platform;

  // The file's contents when the hash list vouches for them.
  std::optional<std::string> checked(const std::string& name, const std::string& path) {
    // The list is asked for name, while path is where the bytes are read. An unreadable file and
    // one with other contents give the same answer, so callers report both with the same text.
    auto contents = platform.read_file(path);
    if (!contents || !hashes.matches(name, *contents)) return std::nullopt;
    return contents;
  }

  Outcome operator()(const act::Progress& a) {
    platform.show_progress(a.text, a.position);
    return {true, {}};
  }
  Outcome operator()(const act::Wait& a) {
    platform.wait_ms(a.ms);
    return {true, {}};
  }
  Outcome operator()(const act::CopyFile& a) {
    // The checked bytes themselves are written, so nothing can be swapped
    // between the check and the copy.
    auto contents = checked(a.name, a.source);
    if (!contents) return {false, a.name + ": " + kNotInHashListText};
    // A failed write is reported by the bare name, which tells it from a file the hash list
    // refused.
    return {platform.write_file(a.target, *contents), a.name};
  }
  Outcome operator()(const act::DeleteRegTree& a) {
    return {platform.delete_machine_key_tree(a.subkey), {}};
  }
  Outcome operator()(const act::WriteUninstall& a) {
    return {platform.write_machine_values(a.key, a.values), {}};
  }
  Outcome operator()(const act::DeleteUninstall& a) {
    // An absent key counts as done, so a removal can be repeated.
    if (!platform.machine_key_exists(a.key)) return {true, {}};
    return {platform.delete_machine_key_tree(a.key), {}};
  }
  Outcome operator()(const act::RegisterServer& a) {
    if (!checked(a.name, a.path)) return {false, a.name + ": " + kNotInHashListText};
    return {platform.register_server(a.path, a.do_register) == 0, a.name};
  }
  Outcome operator()(const act::RootCert& a) {
    // The bytes checked are the bytes loaded: the platform holds the file
    // from the reading to the loading.
    bool vouched = false;
    // A null library does not say why it is null, so the callback notes its verdict outside. If
    // the file cannot be read the callback is not reached, vouched stays false and the hash-list
    // text is reported; a bare name means that loading failed after the check.
    auto library = platform.load_root_cert_library(a.dll_path, [&](const std::string& contents) {
      vouched = hashes.matches(a.dll_name, contents);
      return vouched;
    });
    if (!vouched) return {false, a.dll_name + ": " + kNotInHashListText};
    if (!library) return {false, a.dll_name};
    int result = install_root_cert(*library, a.ini_path, platform);
    return {result == 0, a.dll_name};
  }
  Outcome operator()(const act::CreateFolder& a) {
    return {create_directory_path(a.path,
                                  [&](const std::string& p) { return platform.make_folder(p); }),
            a.path};
  }
  Outcome operator()(const act::CreateShortcut& a) { return {platform.create_shortcut(a), a.link}; }
  Outcome operator()(const act::DeleteLink& a) {
    platform.delete_file(a.path);  // a link already gone is what was wanted
    return {true, {}};
  }
  Outcome operator()(const act::RemoveEmptyFolder& a) {
    platform.remove_empty_folder(a.path);  // a folder with other contents stays
    return {true, {}};
  }
  Outcome operator()(const act::DeleteFile& a) {
    // Only what the installer put there: a file with other contents (or
    // none) is left alone.
    if (!checked(a.name, a.path)) return {false, a.name + ": " + kNotInHashListText};
    if (platform.delete_file(a.path)) return {true, {}};
    // Shown at once, while the plan is still running; the same path goes into the report as well.
    ui::current().message_box(a.path.c_str(), "", 0);
    return {false, a.path};
  }
  Outcome operator()(const act::Refuse& a) { return {false, a.reason}; }
};

}  // namespace

int install_root_cert(RootCertLibrary& library, const std::string& ini_path, Platform& platform) {
  // A library without one of its functions is not called at all.
  if (!library.complete()) return -1;
  // From here on every path ends in term, a failed init included, so no early return may be added
  // below.
  int result = library.init(ini_path);
  if (result != 0) {
    result = -1;
  } else {
    const std::string type = library.pki_type();
    // Any other type is left with result 0 and nothing fetched.
    if (same_file_name(type, "NPKI")) {
      platform.show_progress(kRootCertText, 90);
      // Source 1 succeeding ends the work at once. Source 2 is tried only after it fails, and its
      // certificate is saved only when show_check_box answers 0; that path shows 90, 92, 94, 96
      // and then 98.
      if (library.get_root_cert(1) == 0) {
        result = 0;
      } else {
        platform.show_progress(kRootCertText, 92);
        if (library.get_root_cert(2) != 0) {
          result = -1;
        } else {
          platform.show_progress(kRootCertText, 94);
          if (library.show_check_box() != 0) {
            result = -1;
          } else {
            platform.show_progress(kRootCertText, 96);
            library.save();
            result = 0;
          }
        }
      }
    }
  }
  platform.show_progress(kRootCertText, 98);
  library.term();
  return result;
}

RunReport run_plan(const Plan& plan, const HashList& hashes, Platform& platform) {
  RunReport report;
  Executor executor{hashes, platform};
  for (const Step& step : plan) {
    // Set even when the failed item has no name, so an empty string means a nameless failure and
    // nullopt means none. Later failures of the step do not replace it.
    std::optional<std::string> first_failure;
    for (const Action& action : step.actions) {
      Outcome outcome = std::visit(executor, action);
      if (outcome.ok) continue;
      if (!first_failure) first_failure = outcome.item;
      // Leaves this step only; the next step of the plan still runs.
      if (step.stop_at_failure) break;
    }
    if (first_failure && step.counts) {
      // Label "Copy" with item "a.dll" gives "Copy (a.dll)".
      report.failed.push_back(first_failure->empty() ? step.label
                                                     : step.label + " (" + *first_failure + ")");
    }
  }
  return report;
}

std::string final_message(const RunReport& report, const char* done_text, const char* failed_text) {
  if (report.ok()) return done_text;
  std::string text = failed_text;
  // Failed steps "A (x)" and "B" are added as "A (x), B", straight after failed_text, which must
  // bring its own separator.
  for (std::size_t i = 0; i < report.failed.size(); ++i) text += (i ? ", " : "") + report.failed[i];
  return text;
}

RunReport install(const SetupTables& tables, const RunContext& run, const HashList& hashes,
                  Platform& platform) {
  platform.open_progress(tables.defaults.lookup("APP_COMMENT").value_or(""));
  RunReport report = run_plan(install_plan(tables, run), hashes, platform);
  unsigned icon = report.ok() ? ui::kIconInformation : ui::kIconExclamation;
  // The box comes up over the open progress window; the bar goes to 100 only after it is answered,
  // and stays for half a second.
  ui::current().message_box(final_message(report, kInstallDoneText, kInstallFailedText).c_str(),
                            kCaptionSetup, ui::kTaskModal | icon);
  platform.show_progress(report.ok() ? kInstallDoneText : kInstallFailedText, 100);
  platform.wait_ms(500);
  platform.close_progress();
  return report;
}

std::optional<RunReport> remove(const SetupTables& tables, const RunContext& run,
                                const HashList& hashes, Platform& platform) {
  platform.open_progress(tables.defaults.lookup("APP_COMMENT").value_or(""));
  // Asked before the plan is built or run: any answer but OK closes the window and gives nullopt,
  // which differs from a report with failures.
  if (ui::current().message_box(kRemovalConfirmText, kCaptionNotice,
                                kOkCancel | ui::kIconQuestion | ui::kTaskModal) != ui::kIdOk) {
    platform.close_progress();
    return std::nullopt;
  }
  RunReport report = run_plan(removal_plan(tables, run), hashes, platform);
  platform.show_progress(report.ok() ? kRemovedText : kCaptionRemovalFailed, 100);
  platform.wait_ms(500);
  if (report.ok()) {
    ui::current().message_box(kRemovalDoneText, kRemovedText,
                              ui::kTaskModal | ui::kIconInformation);
  } else {
    ui::current().message_box(final_message(report, kRemovalDoneText, kRemovalFailedText).c_str(),
                              kCaptionRemovalFailed, ui::kTaskModal | ui::kIconExclamation);
  }
  platform.show_progress(kCleaningRegistryText, 100);
  platform.wait_ms(100);
  platform.close_progress();
  return report;
}

}  // namespace setup

namespace setup {

bool is_removal_command(std::string_view arguments) { return arguments == "/u"; }

SetupOutcome run_setup(bool removal, const IniFile& ini, const SpecialFolders& folders,
                       const RunContext& run, const HashList& hashes, Platform& platform) {
  SetupTables tables;
  // Runs for a removal too, as both plans are built from these tables.
  LoadResult loaded = load_setup_ini(
      ini, folders, tables, [&](const std::string& path) { return platform.make_folder(path); });
  if (loaded != LoadResult::ok) {
    // Every failure other than a missing application name gets the folder text. No progress window
    // is open yet, so there is none to close.
    const char* text = loaded == LoadResult::no_app_name ? kNoAppNameText : kFolderErrorText;
    ui::current().message_box(text, kCaptionSetup, ui::kTaskModal | ui::kIconInformation);
    return SetupOutcome::refused;
  }
  if (!removal) {
    install(tables, run, hashes, platform);
    // Says that the sequence ran, not that each step succeeded; install has already shown the
    // failed ones.
    return SetupOutcome::installed;
  }
  // Tests only whether there is a report, so a confirmed removal with failed steps is still
  // removed.
  return remove(tables, run, hashes, platform) ? SetupOutcome::removed : SetupOutcome::cancelled;
}

}  // namespace setup
