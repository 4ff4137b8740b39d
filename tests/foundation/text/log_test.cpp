/*
 * Checks the log layer from the level mask through text layout to the place a line ends up.
 * T_OpenLog sets the mask and, through flag bit 0, decides whether log files are opened; a
 * finished line then goes to an installed sink, to a file or to a message box. The fixture fixes
 * the clock and replaces the message box, so whole lines can be compared byte for byte. Sink, box
 * handler and clock are set outside any context, so the fixture clears them after each test.
 */
#include "foundation/text/log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/text/cert_time.h"
#include "foundation/text/files.h"
#include "foundation/text/password_rule.h"
#include "plat/clock.h"
#include "plat/file.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;

constexpr int64_t kNow = 1709251200;  // 2024-03-01 00:00:00 UTC
constexpr char kErrorCaption[] = "Error : \xba\xb8\xbe\xc8";
constexpr char kWarningCaption[] = "Warning : \xba\xb8\xbe\xc8";
// The last separator is a forward slash after several backslashes; log lines must still show only
// miscel.c.
constexpr char kSource[] = "C:\\work\\MovraCommon\\SRC/miscel.c";

// Owns copies of the caption and text, so a record stays valid after the sink call has returned.
struct Output {
  uint32_t level;
  std::string caption;
  plat::BoxIcon icon;
  std::string text;
};
struct Box {
  std::string text, caption;
  plat::BoxIcon icon;
};
// The recorders are free functions that cannot reach the fixture, so they collect here and SetUp
// empties both lists.
std::vector<Output> g_outputs;
std::vector<Box> g_boxes;

void record_output(T_ENV*, const T_LOG_OUTPUT& o) {
  g_outputs.push_back({o.level, o.caption, o.icon, std::string(o.text)});
}

void record_box(std::string_view text, std::string_view caption, plat::BoxIcon icon) {
  g_boxes.push_back({std::string(text), std::string(caption), icon});
}

// The local time of kNow as a log line's stamp or as a dump file's name.
enum class Stamp { line, file };
// Goes through T_LocalTime rather than a fixed text, so the expected stamps hold in whatever time
// zone the tests run.
std::string local_now(Stamp form) {
  const time_t t = kNow;
  struct tm tm {};
  EXPECT_NE(T_LocalTime(&t, &tm), nullptr);
  char text[64];
  if (form == Stamp::line) {
    std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S]", &tm);
  } else {
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
  }
  return text;
}

std::string file_text(const std::string& path) {
  Bytes b;
  EXPECT_EQ(plat::read_file(path, b), plat::FileStatus::ok) << path;
  return std::string(b.begin(), b.end());
}

class Log : public testing::Test {
 protected:
  void SetUp() override {
    g_outputs.clear();
    g_boxes.clear();
    plat::set_clock_source([] { return kNow; });
    plat::set_message_box_handler(record_box);
    ctx_ = tk_test::open_context(dir_.path());
    // A fatal failure in SetUp keeps the test body from running, so the tests may use ctx_ without
    // checking it.
    ASSERT_NE(ctx_, nullptr);
    stamp_ = local_now(Stamp::line);
  }
  // Without this, a later test would still write to these recorders and see the fixed time.
  void TearDown() override {
    TI_SetLogSink(nullptr);
    plat::set_message_box_handler(nullptr);
    plat::set_clock_source(nullptr);
  }
  // Logging on with the given mask and no files; texts go to the recorder.
  void record(uint32_t mask) {
    TI_SetLogSink(record_output);
    T_OpenLog(ctx_.get(), mask, 0);
  }
  // Builds the expected line: stamp, tabs, message, then the source position. For example, line(1,
  // "b") is the stamp, a tab, b, and a tail ending in miscel.c(12) with CR LF.
  std::string line(int tabs, const std::string& message, uint32_t at = 12) const {
    return stamp_ + std::string(static_cast<std::size_t>(tabs), '\t') + message +
           "\t>\t\tmiscel.c(" + std::to_string(at) + ")\r\n";
  }

  // Declared before ctx_ and therefore destroyed after it, so the folder outlives the context that
  // may have log files open in it.
  tk_test::TempDir dir_;
  tk_test::ContextPtr ctx_;
  std::string stamp_;
};

TEST_F(Log, NothingWithoutMask) {
  TI_SetLogSink(record_output);
  EXPECT_EQ(ctx_->env->levelMask, 0u) << "logging starts off";
  // Flag bit 0 asks for files, but with an empty mask not even the LOG folder is made.
  T_OpenLog(ctx_.get(), 0, 1);
  for (uint32_t level : {1u, 2u, 4u, 32u}) {
    T_LogError(ctx_.get(), level, kSource, 1, "x");
    TI_LogTrace(ctx_.get(), level, kSource, 1, "x");
    T_LogHexDump(ctx_.get(), level, kSource, 1, "key", nullptr, 0);
  }
  T_TraceBegin(ctx_.get(), kSource, 1, "f");
  // A begin that is masked out must not indent either, or lines logged later would be shifted.
  EXPECT_EQ(ctx_->env->indentDepth, 0);
  T_LogError(nullptr, 1, kSource, 1, "x");
  EXPECT_TRUE(g_outputs.empty());
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.file("LOG"))) << "no folder before logging is on";
}

TEST_F(Log, LineLayoutAndCaptions) {
  record(T_LOG_GENERAL | T_LOG_REVIEW | T_LOG_TRACE);
  T_LogError(ctx_.get(), T_LOG_GENERAL, kSource, 12, "DEBUG %s=%d", "mode", 3);
  T_LogError(ctx_.get(), T_LOG_REVIEW, "validatecert", 7, "first\nsecond");
  TI_LogTrace(ctx_.get(), T_LOG_REVIEW, kSource, 12, "step");
  TI_LogTrace(ctx_.get(), T_LOG_TRACE, kSource, 12, "step");
  // Level 8 is not among the three bits of the mask, so five calls give four outputs.
  T_LogError(ctx_.get(), 8, kSource, 12, "not in the mask");
  ASSERT_EQ(g_outputs.size(), 4u);
  EXPECT_EQ(g_outputs[0].text, line(1, "DEBUG mode=3"));
  EXPECT_EQ(g_outputs[0].level, T_LOG_GENERAL);
  EXPECT_EQ(g_outputs[0].caption, kErrorCaption);
  EXPECT_EQ(g_outputs[0].icon, plat::BoxIcon::error);
  // The line feed inside the message becomes CR LF, and a source name without a folder is shown as
  // it is.
  EXPECT_EQ(g_outputs[1].text, stamp_ + "\tfirst\r\nsecond\t>\t\tvalidatecert(7)\r\n");
  EXPECT_EQ(g_outputs[1].level, T_LOG_REVIEW);
  // The caption depends on both the call and the level: the error call uses one caption for both
  // levels, while the trace call has a separate one for the review level.
  EXPECT_EQ(g_outputs[2].caption, "ZezovTrace");
  EXPECT_EQ(g_outputs[2].icon, plat::BoxIcon::information);
  EXPECT_EQ(g_outputs[3].caption, "Trace");
  // The folder appears once the mask is not empty, even though flag 0 opens no log file.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("LOG")));
}

TEST_F(Log, PositionKeptWithoutSource) {
  record(T_LOG_GENERAL);
  T_LogError(ctx_.get(), 1, kSource, 12, "a");
  // A null or empty source keeps the whole previous position, so the 99 passed here is ignored and
  // the line still shows miscel.c(12).
  T_LogError(ctx_.get(), 1, nullptr, 99, "b");
  T_LogError(ctx_.get(), 1, "", 99, "c");
  // The largest 32-bit value must print unsigned; as a signed number it would read -1.
  T_LogError(ctx_.get(), 1, "plain.c", 4294967295u, "d");
  ASSERT_EQ(g_outputs.size(), 4u);
  EXPECT_EQ(g_outputs[1].text, line(1, "b"));
  EXPECT_EQ(g_outputs[2].text, line(1, "c"));
  EXPECT_EQ(g_outputs[3].text, stamp_ + "\td\t>\t\tplain.c(4294967295)\r\n");
}

TEST_F(Log, NestedTracesIndent) {
  record(T_LOG_GENERAL | T_LOG_TRACE);
  T_TraceBegin(ctx_.get(), kSource, 12, "AxMOVRAInit");
  T_TraceBegin(ctx_.get(), kSource, 12, "T_MVEInit");
  T_LogError(ctx_.get(), T_LOG_GENERAL, kSource, 12, "inside");
  T_TraceEnd(ctx_.get(), kSource, 12, "T_MVEInit");
  T_TraceEnd(ctx_.get(), kSource, 12, "AxMOVRAInit");
  T_TraceEnd(ctx_.get(), kSource, 12, "unmatched");
  // The tab count is the current depth, but at least one. The first begin raises the depth to 1
  // and the second to 2, so the error line gets two tabs. An end is written at the old depth
  // before the depth drops, and the unmatched end at depth 0 still gets one tab.
  const std::vector<std::string> expected = {line(1, "AxMOVRAInit"), line(2, "T_MVEInit"),
                                             line(2, "inside"),      line(2, "T_MVEInit"),
                                             line(1, "AxMOVRAInit"), line(1, "unmatched")};
  ASSERT_EQ(g_outputs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(g_outputs[i].text, expected[i]) << i;
  EXPECT_EQ(ctx_->env->indentDepth, 0);
  // The depth stops at zero, so a surplus decrement cannot spoil the indentation of later traces.
  TI_DecLogIndent(ctx_.get());
  EXPECT_EQ(ctx_->env->indentDepth, 0);

  T_OpenLog(ctx_.get(), T_LOG_GENERAL, 0);  // traces off
  T_TraceBegin(ctx_.get(), kSource, 12, "quiet");
  EXPECT_EQ(ctx_->env->indentDepth, 0);
  EXPECT_EQ(g_outputs.size(), expected.size());
}

TEST_F(Log, LongMessagesAreCutKeepingThePosition) {
  record(T_LOG_GENERAL);
  const std::string long_message(3000, 'm');
  T_LogError(ctx_.get(), 1, kSource, 12, "%s", long_message.c_str());
  // A double-byte character is never cut in two.
  const std::string tail = "\t>\t\tmiscel.c(12)\r\n";
  // The limit is 1023 bytes before the line end gains its CR, hence tail.size() - 1. With a
  // 21-byte stamp, one tab and an 18-byte tail, the message has 1023 - 22 - 17 = 984 bytes of
  // room.
  const std::size_t room = 1023 - (stamp_.size() + 1) - (tail.size() - 1);
  // Only one byte is free after the 983 k characters, too little for a two-byte character. Cutting
  // by bytes alone would leave half of it in front of the tail.
  const std::string korean = std::string(room - 1, 'k') + "\xc7\xd1\xb1\xb9";
  T_LogError(ctx_.get(), 1, kSource, 12, "%s", korean.c_str());
  ASSERT_EQ(g_outputs.size(), 2u);
  EXPECT_EQ(g_outputs[0].text.size(), 1024u) << "1023 bytes and the CR of the line end";
  for (const Output& o : g_outputs) EXPECT_EQ(o.text.substr(o.text.size() - tail.size()), tail);
  const std::string message = g_outputs[1].text.substr(stamp_.size() + 1);
  EXPECT_EQ(message.find(tail), room - 1) << "the Korean character did not fit whole";
}

TEST_F(Log, HexDumpLayouts) {
  record(T_LOG_GENERAL | T_LOG_REVIEW);
  Bytes data(31);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x30 + i);
  // The next three values lie outside printable ASCII and must show as dots in the text column,
  // while their hex digits stay exact.
  data[1] = 0x00;
  data[2] = 0x7f;
  data[3] = 0xb0;
  const std::string head = stamp_ + " miscel.c(12)\r\n";
  const std::string columns =
      "================== BINARY HEX ================= ==== ASCII =====\r\n"
      "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF\r\n"
      "----------------------------------------------- ----------------\r\n";
  const std::string rule =
      "----------------------------------------------- ----------------\r\n\r\n\r\n";
  // Two digits per byte and single blanks make 16 * 3 - 1 = 47 columns, then one blank and the
  // text column.
  const std::string row1 = "30 00 7f b0 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f 0...456789:;<=>?\r\n";

  // Seventeen bytes give one full row and a second row with a single byte, which must be padded so
  // that its text column lines up.
  T_LogHexDump(ctx_.get(), 1, kSource, 12, "SendIR", data.data(), 17);
  T_LogHexDump(ctx_.get(), 2, kSource, 12, nullptr, data.data(), 31);
  T_LogHexDump(ctx_.get(), 1, kSource, 12, "key", nullptr, 5);
  T_LogHexDump(ctx_.get(), 1, kSource, 12, "empty", data.data(), 0);
  // With neither a title nor data there is nothing to show, so this call writes no output and the
  // six calls give five.
  T_LogHexDump(ctx_.get(), 1, kSource, 12, nullptr, nullptr, 0);
  T_LogHexDump(ctx_.get(), 1, kSource, 12, "negative", data.data(), -1);
  ASSERT_EQ(g_outputs.size(), 5u);
  // The lone 40 takes 2 columns and the padding 45, which makes the full 47 before the blank and
  // the text character.
  EXPECT_EQ(g_outputs[0].text, head + "[[[[[[[[[[[[[  SendIR  ]]]]]]]]]]]]]\r\n" + columns + row1 +
                                   "40" + std::string(15 * 3 + 1, ' ').substr(1) + " @\r\n" + rule);
  // Without a title the bracketed line is left out and the column header follows the stamp
  // directly.
  EXPECT_EQ(g_outputs[1].text, head + columns + row1 +
                                   "40 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e    " +
                                   "@ABCDEFGHIJKLMN\r\n" + rule);
  EXPECT_EQ(g_outputs[1].caption, "ZezovTrace");
  EXPECT_EQ(g_outputs[2].text, head + "[[[[[[[[[[[[[  key is null  ]]]]]]]]]]]]]\r\n");
  EXPECT_EQ(g_outputs[2].caption, "Trace");
  // Data with a length of zero or below is reported in the same words as a null pointer.
  EXPECT_EQ(g_outputs[3].text, head + "[[[[[[[[[[[[[  empty is null  ]]]]]]]]]]]]]\r\n");
  EXPECT_EQ(g_outputs[4].text, head + "[[[[[[[[[[[[[  negative is null  ]]]]]]]]]]]]]\r\n");
}

TEST_F(Log, FilesAndMessageBoxes) {
  // The mask 319 has bits 1 and 2 set, so both log files are opened. No sink is installed in this
  // test, as a sink would take the lines instead.
  T_OpenLog(ctx_.get(), 319, 1);
  const std::string log_dir = dir_.file("LOG");
  ASSERT_GT(ctx_->env->generalLog, 0);
  ASSERT_GT(ctx_->env->reviewLog, 0);
  T_LogError(ctx_.get(), 1, kSource, 12, "general");
  T_LogError(ctx_.get(), 2, kSource, 12, "review");
  T_LogError(ctx_.get(), 1, kSource, 12, "more");
  // With files open, lines go there and not to boxes.
  EXPECT_TRUE(g_boxes.empty());
  TI_DestroyEnv(ctx_.get());  // closes the files, which Windows will not share while open
  // The two general lines keep their order and the review line between them goes to the other
  // file. The fixed clock gives them the same stamp.
  EXPECT_EQ(file_text(log_dir + "/MOVRA.log"), line(1, "general") + line(1, "more"));
  EXPECT_EQ(file_text(log_dir + "/zezov.log"), line(1, "review"));

  // Without flag bit 0 nothing is opened and lines are shown in boxes.
  auto boxed = tk_test::open_context(dir_.path());
  T_OpenLog(boxed.get(), T_LOG_REVIEW, 0);
  T_LogError(boxed.get(), 2, kSource, 12, "review");
  TI_LogTrace(boxed.get(), 2, kSource, 12, "trace");
  T_LogHexDump(boxed.get(), 2, kSource, 12, "key", nullptr, 0);
  ASSERT_EQ(g_boxes.size(), 3u);
  EXPECT_EQ(g_boxes[0].text, line(1, "review"));
  EXPECT_EQ(g_boxes[0].caption, kErrorCaption);
  EXPECT_EQ(g_boxes[0].icon, plat::BoxIcon::error);
  EXPECT_EQ(g_boxes[1].caption, "ZezovTrace");
  EXPECT_EQ(g_boxes[1].icon, plat::BoxIcon::information);
  EXPECT_EQ(g_boxes[2].text,
            stamp_ + " miscel.c(12)\r\n[[[[[[[[[[[[[  key is null  ]]]]]]]]]]]]]\r\n");
}

TEST_F(Log, UnopenableFileWarnsOnceThenLosesItsLines) {
  const std::string not_a_folder = dir_.file("plain");
  ASSERT_EQ(plat::write_file(not_a_folder, Bytes{1}), plat::FileStatus::ok);
  // The log directory is to be made below an ordinary file, which fails on every platform without
  // touching access rights.
  auto ctx = tk_test::open_context(not_a_folder);
  T_OpenLog(ctx.get(), T_LOG_GENERAL | T_LOG_REVIEW, 1);
  EXPECT_EQ(ctx->env->generalLog, -1);
  EXPECT_EQ(ctx->env->reviewLog, -1);
  // One warning for each of the two files, with the path that could not be opened as its text.
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].caption, kWarningCaption);
  EXPECT_EQ(g_boxes[0].icon, plat::BoxIcon::warning);
  EXPECT_EQ(g_boxes[0].text, not_a_folder + "\\LOG\\MOVRA.log");
  EXPECT_EQ(g_boxes[1].text, not_a_folder + "\\LOG\\zezov.log");
  T_LogError(ctx.get(), 1, kSource, 12, "lost");
  T_LogError(ctx.get(), 2, kSource, 12, "lost");
  // The handles of -1 mark files that were asked for and failed, so these lines are dropped and do
  // not fall back to boxes as they would with flag 0.
  EXPECT_EQ(g_boxes.size(), 2u);
}

TEST_F(Log, DumpFilesNamedByLocalTime) {
  // Dump files depend on the mask bit alone; flag 0 keeps the ordinary log files closed.
  T_OpenLog(ctx_.get(), T_LOG_GENERAL | T_LOG_DUMP, 0);
  // The final 0x0a would grow to two bytes if the dump were written in Windows text mode.
  const Bytes message = {0x30, 0x03, 0x02, 0x01, 0x00, 0x0a};
  T_DumpToLogFile(ctx_.get(), T_LOG_DUMP, "SendKUR.ber", message.data(),
                  static_cast<uint32_t>(message.size()));
  // A null pointer with length 0 is valid and still creates a file.
  T_DumpToLogFile(ctx_.get(), T_LOG_DUMP, "Empty.ber", nullptr, 0);
  T_DumpToLogFile(ctx_.get(), T_LOG_REVIEW, "NotInMask.ber", message.data(), 6);
  const std::string stamp = local_now(Stamp::file);
  const std::string log_dir = dir_.file("LOG");
  Bytes written;
  ASSERT_EQ(plat::read_file(log_dir + "/" + stamp + "_SendKUR.ber", written), plat::FileStatus::ok);
  EXPECT_EQ(written, message) << "bytes as they are, no line-end conversion";
  EXPECT_TRUE(plat::file_exists(log_dir + "/" + stamp + "_Empty.ber"));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(log_dir)) ++entries;
  // Only the two dumps are there: the masked-out call made no file, and no log file was opened.
  EXPECT_EQ(entries, 2);
}

TEST_F(Log, LoggingNeverChangesTheLastResult) {
  record(0xffffffff);
  // Callers may log between a failure and the reading of its code, so each logging call below has
  // to leave this value alone.
  ctx_->lastError = 40010;
  T_OpenLog(ctx_.get(), 0xffffffff, 1);
  T_LogError(ctx_.get(), 2, kSource, 12, "storage failed");
  TI_LogTrace(ctx_.get(), 4, kSource, 12, "x");
  T_TraceBegin(ctx_.get(), kSource, 12, "f");
  T_TraceEnd(ctx_.get(), kSource, 12, "f");
  T_LogHexDump(ctx_.get(), 1, kSource, 12, "x", nullptr, 0);
  T_DumpToLogFile(ctx_.get(), 32, "x.ber", nullptr, 0);
  TI_StampLogPosition(ctx_.get(), kSource, 1);
  EXPECT_EQ(ctx_->lastError, 40010);
}

// With every level on, the text layer's own work on passwords and key files
// leaves no trace in the logs.
TEST_F(Log, SecretsHandledByTheTextLayerAreNotLogged) {
  // Files are opened first and a sink is added, so a leak would show by either route.
  T_OpenLog(ctx_.get(), 0xffffffff, 1);
  TI_SetLogSink(record_output);
  const std::string password = "Pa55w0rd-9f3k";
  const Bytes key = tk_test::bytes_of("-----PRIVATE KEY 7d1e-----");
  T_CheckPasswordRule(ctx_.get(), password.c_str(), 1, 1, 2);
  T_CheckPasswordRule(ctx_.get(), password.c_str(), 20, 20, 2);
  // CSSM_DATA holds a non-const pointer, hence the cast. The key is a const object, so T_WriteFile
  // must only read through it.
  CSSM_DATA in{static_cast<uint32_t>(key.size()), const_cast<uint8_t*>(key.data())};
  ASSERT_EQ(T_WriteFile(ctx_.get(), dir_.file("signPri.key").c_str(), &in), 0);
  CSSM_DATA out{};
  ASSERT_EQ(T_ReadFile(ctx_.get(), dir_.file("signPri.key").c_str(), &out), 0);
  T_Free(nullptr, out.Data);
  // A failed read has to stay silent as well; its code is only returned and kept in the
  // environment.
  EXPECT_EQ(T_ReadFile(ctx_.get(), dir_.file("missing.key").c_str(), &out), 20001);
  EXPECT_TRUE(g_outputs.empty());
  EXPECT_TRUE(g_boxes.empty());
  // The log files were created when logging was opened, so an untouched log means files of size
  // zero rather than an empty folder.
  for (const auto& e : std::filesystem::directory_iterator(dir_.file("LOG")))
    EXPECT_EQ(std::filesystem::file_size(e.path()), 0u) << e.path();
}

}  // namespace
