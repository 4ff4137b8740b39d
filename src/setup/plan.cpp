/*
 * Turns the setup tables and the run's context into an ordered list of steps, each a label, two
 * failure flags and the actions to do. Nothing is carried out here: an entry whose path or name
 * cannot be used becomes a Refuse action, which fails when the plan is run. One builder makes each
 * step but the old key's, and install_plan and removal_plan fix their order, which matters because
 * later steps use files that earlier ones write or delete.
 */
#include "setup/plan.h"

#include "setup/texts.h"

namespace setup {
namespace {

// The format must hold "%s", or replace throws. The name is put in as plain text, so a percent
// sign in it has no effect.
std::string progress_text(const char* format, const std::string& name) {
  std::string text(format);
  text.replace(text.find("%s"), 2, name);
  return text;
}

// "C:\App\a.exe" gives "C:\App\". Without a backslash, npos plus 1 wraps to 0 and the result is
// empty.
std::string folder_part(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

// The last entry of a root-certificate type in table order.
std::string last_of_type(const SetupTables& t, std::string_view type) {
  std::string found;
  for (const auto& [name, value] : t.root_cert.entries()) {
    // Later matches overwrite earlier ones, so the loop must run to the end; empty means that no
    // entry has the type.
    if (same_file_name(value, type)) found = name;
  }
  return found;
}

std::string defaults_value(const SetupTables& t, const char* key) {
  return t.defaults.lookup(key).value_or("");
}

Step copy_files_step(const SetupTables& t, const RunContext& run) {
  Step step{kStepCopyFiles, false, true, {}};
  auto files = t.files.entries();
  int n = 0;
  for (const auto& [name, key] : files) {
    ++n;
    // Copying fills the bar up to 70: four files give 17, 35, 52 and 70. The progress comes before
    // the skip below, so a skipped file still moves the bar. An empty table never reaches the
    // division.
    step.actions.push_back(
        act::Progress{progress_text("Copy %s File...", name), 70 * n / int(files.size())});
    if (same_file_name(name, "winscard.dll") && run.os_above_4) continue;
    auto target = full_path_of(t, name);
    if (!target) {
      step.actions.push_back(act::Refuse{name});
      continue;
    }
    step.actions.push_back(act::CopyFile{name, run.source_folder + name, *target});
  }
  return step;
}

Step copy_ext_files_step(const SetupTables& t, const RunContext& run) {
  Step step{kStepCopyExtFiles, false, true, {}};
  for (const auto& [name, key] : t.ext_files.entries()) {
    auto folder = t.directories.lookup(key);
    if (!folder || !is_bare_file_name(name)) {
      step.actions.push_back(act::Refuse{name});
      continue;
    }
    // The name is appended directly, so the folder from the table must end in its separator.
    step.actions.push_back(act::CopyFile{name, run.source_folder + name, *folder + name});
  }
  return step;
}

Step root_cert_step(const SetupTables& t) {
  Step step{kStepRootCert, true, true, {act::Progress{kInstallingConfigText, 80}}};
  if (t.root_cert.empty()) return step;
  std::string dll = last_of_type(t, "DLL");
  auto dll_path = dll.empty() ? std::nullopt : full_path_of(t, dll);
  // The library is required and the INI is not: without a usable INI entry the action carries an
  // empty path. The refusal names the table type when no library is listed, else the library that
  // has no path.
  if (!dll_path) {
    step.actions.push_back(act::Refuse{dll.empty() ? "DLL" : dll});
    return step;
  }
  std::string ini = last_of_type(t, "INI");
  auto ini_path = ini.empty() ? std::nullopt : full_path_of(t, ini);
  step.actions.push_back(act::RootCert{dll, *dll_path, ini_path.value_or("")});
  return step;
}

Step uninstall_info_step(const SetupTables& t) {
  Step step{kStepUninstallInfo, true, true, {act::Progress{kInstallingConfigText, 90}}};
  std::string key = uninstall_key_of(t);
  if (key.empty()) {
    step.actions.push_back(act::Refuse{"APP_NAME"});
    return step;
  }
  // Collected apart and added to the step only after the last entry, so that one unusable path
  // leaves the refusal alone and no value is written. The two special values hold file names and
  // are turned into full paths; the others go in as they are.
  act::WriteUninstall write{key, {}};
  for (const auto& [name, value] : t.uninstall_values.entries()) {
    bool icon = same_file_name(name, "DisplayIcon");
    bool uninstall = same_file_name(name, "UninstallString");
    if (!icon && !uninstall) {
      write.values.emplace_back(name, value);
      continue;
    }
    auto path = full_path_of(t, value);
    if (!path) {
      step.actions.push_back(act::Refuse{value});
      return step;
    }
    // Quoted, so that a folder with blanks cannot name another program.
    write.values.emplace_back(name, uninstall ? "\"" + *path + "\" /u" : *path);
  }
  step.actions.push_back(std::move(write));
  return step;
}

Step register_step(const SetupTables& t, bool do_register) {
  // Registering stops at the first failure, a refused entry included. Unregistering goes on, so
  // one bad library does not keep the others registered.
  Step step{do_register ? kStepRegister : kStepUnregister, do_register, true, {}};
  if (do_register) step.actions.push_back(act::Progress{kInstallingConfigText, 94});
  for (const auto& [name, unused] : t.activex.entries()) {
    auto path = full_path_of(t, name);
    if (!path) {
      step.actions.push_back(act::Refuse{name});
      continue;
    }
    step.actions.push_back(act::RegisterServer{name, *path, do_register});
  }
  return step;
}

Step shortcuts_step(const SetupTables& t, const RunContext& run) {
  Step step{kStepShortcuts, true, true, {act::Progress{kInstallingConfigText, 98}}};
  if (t.shortcuts.empty()) return step;
  std::string folder = program_folder_of(t, run);
  if (folder.empty()) {
    step.actions.push_back(act::Refuse{kNoCompanyNameText});
    return step;
  }
  for (const auto& [name, link] : t.shortcuts.entries()) {
    auto target = full_path_of(t, name);
    if (!target || !is_bare_file_name(link)) {
      // The reason is the link when the target was found, else the file. Shortcuts queued before
      // this entry stay in the step and are made before the refusal is reached.
      step.actions.push_back(act::Refuse{target ? link : name});
      return step;
    }
    step.actions.push_back(act::CreateFolder{folder});
    // A shortcut to the installer itself passes "/u", so opening it starts the removal.
    step.actions.push_back(act::CreateShortcut{folder + link, *target,
                                               same_file_name(name, "setup.exe") ? "/u" : "",
                                               folder_part(*target)});
  }
  return step;
}

Step delete_shortcuts_step(const SetupTables& t, const RunContext& run) {
  Step step{kStepDeleteShortcuts, false, true, {act::Progress{kRemovingRegistryText, 5}}};
  if (t.shortcuts.empty()) return step;
  std::string folder = program_folder_of(t, run);
  if (folder.empty()) {
    step.actions.push_back(act::Refuse{kNoCompanyNameText});
    return step;
  }
  // Only the links this installer made, and their folders only when empty.
  for (const auto& [name, link] : t.shortcuts.entries()) {
    if (is_bare_file_name(link))
      step.actions.push_back(act::DeleteLink{folder + link});
    else
      step.actions.push_back(act::Refuse{link});
  }
  // The application's folder goes first, as the company's can only be empty after it. Both names
  // are non-empty here, because program_folder_of gave a path, so the second call cannot aim at
  // the programs folder itself.
  step.actions.push_back(act::RemoveEmptyFolder{folder.substr(0, folder.size() - 1)});
  step.actions.push_back(
      act::RemoveEmptyFolder{run.programs_folder + "\\" + defaults_value(t, "COMPANY_NAME")});
  return step;
}

Step delete_uninstall_info_step(const SetupTables& t) {
  Step step{kStepDeleteUninstallInfo, true, true, {act::Progress{kCleaningRegistryText, 10}}};
  std::string key = uninstall_key_of(t);
  if (key.empty()) {
    step.actions.push_back(act::Refuse{"APP_NAME"});
  } else {
    step.actions.push_back(act::DeleteUninstall{key});
  }
  return step;
}

Step delete_files_step(const SetupTables& t, const RunContext& run) {
  Step step{kStepDeleteFiles, false, true, {act::Progress{kCleaningRegistryText, 15}}};
  auto files = t.files.entries();
  int n = 0;
  for (const auto& [name, key] : files) {
    if (same_file_name(name, "Setup.exe")) continue;  // deleted after the run
    // Setup.exe is not counted, yet the divisor is the whole table: with four files, one of them
    // Setup.exe, the bar shows 35, 55 and 75.
    ++n;
    step.actions.push_back(
        act::Progress{progress_text("Delete %s File...", name), 15 + 80 * n / int(files.size())});
    if (same_file_name(name, "winscard.dll") && run.os_above_4) continue;
    auto path = full_path_of(t, name);
    if (!path) {
      step.actions.push_back(act::Refuse{name});
      continue;
    }
    step.actions.push_back(act::DeleteFile{name, *path});
    step.actions.push_back(act::Wait{100});
  }
  return step;
}

}  // namespace

// The base alone is the parent of the uninstall entries of all programs, and the removal deletes a
// key with its subkeys. An empty name must therefore give an empty key, which the callers refuse.
std::string uninstall_key_of(const SetupTables& tables) {
  std::string app = defaults_value(tables, "APP_NAME");
  return app.empty() ? std::string() : kUninstallKeyBase + app;
}

std::string program_folder_of(const SetupTables& tables, const RunContext& run) {
  std::string company = defaults_value(tables, "COMPANY_NAME");
  std::string app = defaults_value(tables, "APP_NAME");
  if (company.empty() || app.empty() || run.programs_folder.empty()) return {};
  return run.programs_folder + "\\" + company + "\\" + app + "\\";
}

Plan install_plan(const SetupTables& tables, const RunContext& run) {
  Plan plan;
  // Housekeeping: a failure here is not reported.
  plan.push_back(Step{kStepOldKey, false, false, {act::DeleteRegTree{kOldProductKey}}});
  // Copying comes first, since the root-certificate and registration steps read the libraries at
  // their installed paths.
  plan.push_back(copy_files_step(tables, run));
  plan.push_back(copy_ext_files_step(tables, run));
  plan.push_back(root_cert_step(tables));
  plan.push_back(uninstall_info_step(tables));
  plan.push_back(register_step(tables, true));
  plan.push_back(shortcuts_step(tables, run));
  return plan;
}

Plan removal_plan(const SetupTables& tables, const RunContext& run) {
  Plan plan;
  // Unregistering needs the libraries in place, so it comes first and the files are deleted last.
  plan.push_back(register_step(tables, false));
  plan.push_back(delete_shortcuts_step(tables, run));
  plan.push_back(delete_uninstall_info_step(tables));
  plan.push_back(delete_files_step(tables, run));
  return plan;
}

}  // namespace setup
