#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/data_file.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "utility/char_coding.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

// Opens bytes as the data file for reading.
class DataFileRead : public ::testing::Test {
 protected:
  void open(const std::string& bytes, int coding = CODING_ASCII, bool newline_ends_block = false) {
    write_test_file(path_, bytes);
    ASSERT_TRUE(open_data_file(path_.c_str(), "rb", coding, newline_ends_block));
    block_scanner.reset(200);
  }
  void TearDown() override { close_data_file(); }

  // The blocks as next_char cuts them, each ended by the '*' it returned; "<EOF>" at the end.
  static std::vector<std::string> scan_blocks() {
    std::vector<std::string> blocks;
    std::string block;
    for (int c; (c = block_scanner.next_char()) != -1;) {
      if (c == '*') {
        blocks.push_back(block);
        block.clear();
      } else {
        block += static_cast<char>(c);
      }
    }
    if (!block.empty()) blocks.push_back(block);
    blocks.push_back("<EOF>");
    return blocks;
  }

  TEST_FOLDER folder_;
  std::string path_ = folder_ / "input.dat";
};

std::string encode(const std::string& text, const std::array<uint8_t, 128>& table) {
  std::string bytes;
  for (const char c : text) bytes += static_cast<char>(table[static_cast<unsigned char>(c)]);
  return bytes;
}

using Blocks = std::vector<std::string>;

}  // namespace

TEST_F(DataFileRead, ScannerFiltersAndUpperCasesBlocks) {
  struct CASE {
    std::string text;
    bool newline_ends_block;
    Blocks blocks;
  };
  const CASE cases[] = {
      {"g01x100y200d01*", false, {"G01X100Y200D01", "<EOF>"}},
      {"G01 X100\tY-2.5 D02*\r\nX3Y4$M02*", false, {"G01X100Y-2.5D02", "X3Y4", "M02", "<EOF>"}},
      {"G04 !#`{|}~ \"quoted\"*", false, {"G04\"QUOTED\"", "<EOF>"}},
      {"X1Y2D02\r\nX3\n", true, {"X1Y2D02", "", "X3", "<EOF>"}},
      {"%FSLAX24Y24*%", false, {"%FSLAX24Y24", "%", "<EOF>"}},
      {std::string("X1\x01\x7f\x80\xff"
                   "D03*",
                   10),
       false,
       {"X1D03", "<EOF>"}},
  };
  for (const auto& c : cases) {
    open(c.text, CODING_ASCII, c.newline_ends_block);
    EXPECT_EQ(scan_blocks(), c.blocks) << c.text;
    EXPECT_EQ(block_scanner.next_char(), -1) << "the end of the file stays the end";
  }
}

TEST_F(DataFileRead, EbcdicAndEiaFilesReadAsAscii) {
  open(encode("G01X100*\nM02*\n", ascii_to_ebcdic), CODING_EBCDIC);
  EXPECT_EQ(scan_blocks(), (Blocks{"G01X100", "M02", "<EOF>"}));

  // EIA: 0x80 is the end-of-block code; line ends end blocks without being asked for.
  open(std::string("\x27\x01\x13\x80\x03\x80", 6), CODING_EIA, false);
  EXPECT_EQ(data_file.newline_ends_block, 1);
  EXPECT_EQ(data_file.warn_on_asterisk, 0);
  EXPECT_EQ(scan_blocks(), (Blocks{"X13", "3", "<EOF>"}));
  open(std::string("\x27\x01\x13\x80", 4), CODING_EIA, false);
  EXPECT_EQ(block_scanner.read_raw_block(true), '*');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block_scanner.current.data.get()), block_scanner.current.length),
            "X13");

  // The coding can change in the middle of a file.
  open(std::string("\xC1\xC1", 2), CODING_EBCDIC);
  EXPECT_EQ(data_getc(), 'A');
  set_character_coding(CODING_ASCII);
  EXPECT_EQ(data_getc(), 0xC1);
}

TEST_F(DataFileRead, PushedBackCharacterIsNotTranslatedTwice) {
  open(encode("AB*", ascii_to_ebcdic), CODING_EBCDIC);
  EXPECT_EQ(block_scanner.next_char(), 'A');
  block_scanner.unget_char();
  EXPECT_EQ(block_scanner.current.length, 0u) << "the character is dropped from the block";
  EXPECT_EQ(block_scanner.next_char(), 'A');
  EXPECT_EQ(block_scanner.next_char(), 'B');

  open("g1");
  EXPECT_EQ(block_scanner.next_char(), 'G');
  block_scanner.unget_char();
  EXPECT_EQ(block_scanner.current.length, 0u) << "a lower-case letter was appended in upper case";
  EXPECT_EQ(block_scanner.take_char(), 'G');
}

TEST_F(DataFileRead, LookAheadAndRawBlocks) {
  open("D10*X1 Y2\t%AB*");
  EXPECT_EQ(block_scanner.peek_char(), 'D');
  EXPECT_EQ(block_scanner.peek_char(), 'D') << "peeking does not read on";
  EXPECT_EQ(block_scanner.take_char(), 'D');
  EXPECT_EQ(block_scanner.take_char(), '1');
  block_scanner.skip_block(true);
  EXPECT_EQ(block_scanner.current_char, '*');
  block_scanner.current_char = 0;
  block_scanner.current.length = 0;
  EXPECT_EQ(block_scanner.read_raw_block(false), '%');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block_scanner.current.data.get()), block_scanner.current.length),
            "X1 Y2\t");
  EXPECT_EQ(block_scanner.read_raw_block(true), '*');
  EXPECT_EQ(block_scanner.read_raw_block(true), -1);
  EXPECT_EQ(block_scanner.read_raw_block(true), -1);

  // A block far longer than any buffer of the original grows its buffer.
  open(std::string(1 << 20, 'X') + "*");
  EXPECT_EQ(block_scanner.read_raw_block(true), '*');
  EXPECT_EQ(block_scanner.current.length, 1u << 20);
}

TEST_F(DataFileRead, MessageContextShowsThePlaceOfAnError) {
  open("G04 ok*X1Y2Q3X4*D11*");
  while (block_scanner.take_char() != '*') {}
  block_scanner.end_block();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block_scanner.previous.data.get())), "G04OK");
  EXPECT_EQ(block_scanner.previous.length, 6u) << "the length counts the terminator";
  for (int i = 0; i < 5; ++i) block_scanner.take_char();  // X1Y2Q: Q is the bad word
  skip_bad_block();
  EXPECT_EQ(block_scanner.current_char, '*');
  EXPECT_EQ(block_scanner.context_text(false), "G04OK\nX1Y2Q?3X4");
  EXPECT_EQ(block_scanner.context_text(true), "G04OK*\nX1Y2Q?3X4*");
  block_scanner.current.length = 0;
  EXPECT_EQ(block_scanner.context_text(true), "G04OK") << "no current block: the previous one alone";

  // Nothing is marked when the block had ended already.
  block_scanner.current_char = 0;
  EXPECT_EQ(block_scanner.take_char(), 'D');
  block_scanner.take_char();
  block_scanner.take_char();
  EXPECT_EQ(block_scanner.take_char(), '*');
  skip_bad_block();
  EXPECT_EQ(block_scanner.context_text(false), "G04OK\nD11");
}

TEST_F(DataFileRead, AsteriskInLineEndFileIsAskedOncePerScope) {
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  auto& ui = platform::headless_ui();
  {
    MESSAGE_SCOPE scope;
    ui.queue_answer(platform::BoxAnswer::yes);
    open("X1*\nX2*\n", CODING_ASCII, true);
    EXPECT_EQ(scan_blocks(), (Blocks{"X1", "", "X2", "", "<EOF>"}));
    open("X3*\n", CODING_ASCII, true);
    scan_blocks();
    ASSERT_EQ(ui.boxes().size(), 1u) << "one question for the whole operation";
    EXPECT_NE(ui.boxes()[0].text.find("Asterisk ('*') found in file"), std::string::npos);
  }
  {
    MESSAGE_SCOPE scope;
    ui.queue_answer(platform::BoxAnswer::no);
    open("X1*\n", CODING_ASCII, true);
    EXPECT_THROW(block_scanner.read_raw_block(true), USER_CANCEL_EXCEPTION);
  }
  ui.reset();
  open("X1*\n", CODING_ASCII, false);
  scan_blocks();
  EXPECT_TRUE(ui.boxes().empty()) << "'*' blocks ask nothing";
}

TEST_F(DataFileRead, RawBlocksPollForCancelEvery512Blocks) {
  std::string text;
  for (int i = 0; i < 1100; ++i) text += "X1*";
  open(text);
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  for (int i = 1; i < 512; ++i) ASSERT_EQ(block_scanner.read_raw_block(true), '*') << i;
  EXPECT_FALSE(platform::headless_cancel().is_clean()) << "no poll before the 512th block";
  EXPECT_THROW(block_scanner.read_raw_block(true), USER_CANCEL_EXCEPTION);
  for (int i = 513; i < 1100; ++i) ASSERT_EQ(block_scanner.read_raw_block(true), '*') << i;
}

TEST_F(DataFileRead, LinesAndScans) {
  open("\r\n   \n  12 \r\n" + std::string(130, 'a') + "\nvalue 7\n\n  tail");
  std::string line;
  ASSERT_TRUE(read_data_line(line));
  EXPECT_EQ(line, "12");
  ASSERT_TRUE(read_data_line(line));
  EXPECT_EQ(line, std::string(120, 'a')) << "a long line is cut at 120 characters";
  ASSERT_TRUE(read_data_line(line));
  EXPECT_EQ(line, std::string(10, 'a'));
  int value = 0;
  EXPECT_TRUE(data_scan_line("value %d", &value));
  EXPECT_EQ(value, 7);
  EXPECT_FALSE(data_scan_line("%d", &value)) << "no number";
  EXPECT_FALSE(read_data_line(line));
  EXPECT_FALSE(data_read_error());

  ASSERT_TRUE(data_seek(2));
  EXPECT_EQ(data_getc(), ' ');
}

TEST_F(DataFileRead, LinesAreCountedForEveryKindOfLineEnd) {
  struct CASE {
    const char* what;
    std::string text;
    int coding;
  } cases[] = {
      {"LF", "A*\nB*\nC*\nBAD*\n", CODING_ASCII},
      {"CR LF", "A*\r\nB*\r\nC*\r\nBAD*\r\n", CODING_ASCII},
      {"CR alone", "A*\rB*\rC*\rBAD*\r", CODING_ASCII},
      {"EBCDIC", encode("A*\nB*\nC*\nBAD*\n", ascii_to_ebcdic), CODING_EBCDIC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.text, c.coding);
    EXPECT_EQ(data_position.line, 1u);
    for (int block = 0; block < 3; ++block) {
      while (block_scanner.next_char() != '*') {}
      block_scanner.end_block();
    }
    // A character read and pushed back again is not counted twice.
    block_scanner.raw_char();
    block_scanner.unget_char();
    EXPECT_EQ(block_scanner.next_char(), 'B');
    EXPECT_EQ(data_position.line, 4u) << "the fourth block is read on the fourth line";
    EXPECT_EQ(data_position.path, path_);
    close_data_file();
    EXPECT_TRUE(data_position.path.empty()) << "a closed file has no position";
  }
}

TEST_F(DataFileRead, ChunkBoundariesAreInvisible) {
  // Numbers and blocks that straddle the reader's 512 KB chunks, a seek back into an earlier chunk,
  // and digits separated by blanks.
  std::string text;
  while (text.size() < (512u << 10) - 3) text += "X123456789*\n";
  const long straddling = static_cast<long>(text.size());
  text += "X98765 4321*\n";
  open(text);
  char digits[32];
  long lines = 0;
  for (int c; (c = block_scanner.take_char()) != -1;) {
    if (c == '\n' || c == '*') continue;
    ASSERT_EQ(c, 'X');
    const int n = block_scanner.take_digits(digits, 32);
    ASSERT_EQ(block_scanner.take_char(), '*');
    ++lines;
    const std::string number(digits, static_cast<size_t>(n));
    const std::string block(reinterpret_cast<const char*>(block_scanner.current.data.get()),
                            block_scanner.current.length);
    if (data_tell() > straddling) {
      EXPECT_EQ(number, "987654321");
      EXPECT_EQ(block, "X987654321");
    } else {
      ASSERT_EQ(number, "123456789") << "block " << lines;
      ASSERT_EQ(block, "X123456789");
    }
    block_scanner.end_block();
  }
  EXPECT_EQ(data_position.line, static_cast<uint32_t>(lines)) << "the last line end is not a line of its own";
  ASSERT_TRUE(data_seek(straddling + 1));
  EXPECT_EQ(data_tell(), straddling + 1);
  EXPECT_EQ(data_getc(), '9');
  ASSERT_TRUE(data_seek(1));
  EXPECT_EQ(data_getc(), '1');
  EXPECT_EQ(data_tell(), 2);
}

TEST(DataFile, OpenRefusesWhatItCannotServe) {
  TEST_FOLDER folder;
  EXPECT_FALSE(open_data_file((folder / "missing.gbr").c_str(), "rb", 0, false));
  write_test_file(folder / "a.gbr", "x");
  for (const char* mode : {"ab", "r+b", "w+", ""})
    EXPECT_FALSE(open_data_file((folder / "a.gbr").c_str(), mode, 0, false)) << mode;
  EXPECT_EQ(data_getc(), -1) << "nothing open reads as the end";
  EXPECT_TRUE(close_data_file()) << "closing with nothing open succeeds";
  EXPECT_EQ(read_test_file(folder / "a.gbr"), "x");
}

TEST(DataFile, WritesTranslateAndReplaceTheTargetOnClose) {
  TEST_FOLDER folder;
  const std::string target = folder / "out.gbr";
  write_test_file(target, "previous");

  ASSERT_TRUE(open_data_file(target.c_str(), "wb", CODING_EIA, false));
  data_puts("X1*");
  EXPECT_EQ(read_test_file(target), "previous") << "the target is replaced only on close";
  ASSERT_TRUE(close_data_file());
  EXPECT_EQ(read_test_file(target), "\x27\x01\x80");

  // Text of any length goes through the coding whole; every writing call ends up in the file.
  std::string long_text;
  for (int i = 0; i < 100; ++i) long_text += "G01X" + std::to_string(i * 1234) + "Y-56D01*";
  ASSERT_TRUE(open_data_file(target.c_str(), "wb", CODING_EBCDIC, false));
  data_puts_line(long_text.c_str());
  data_printf("%s%d", "D", 10);
  data_putc('*');
  data_newline();
  data_printf_line("%s", long_text.c_str());
  ASSERT_TRUE(close_data_file());
  const std::string written = read_test_file(target);
  ASSERT_TRUE(open_data_file(target.c_str(), "rb", CODING_EBCDIC, false));
  std::string back;
  for (int c; (c = data_getc()) != -1;) back += static_cast<char>(c);
  close_data_file();
  EXPECT_EQ(back, long_text + "\r\nD10*\r\n" + long_text + "\r\n");

  // A file abandoned half-way leaves the old target and no temporary file.
  ASSERT_TRUE(open_data_file(target.c_str(), "wb", CODING_ASCII, false));
  data_puts("partial");
  discard_data_file();
  ASSERT_TRUE(open_data_file(target.c_str(), "wb", CODING_ASCII, false));
  data_puts("left open");
  ASSERT_TRUE(open_data_file((folder / "other.gbr").c_str(), "wb", CODING_ASCII, false))
      << "opening again discards the file left open";
  discard_data_file();
  EXPECT_EQ(folder.names(), (std::set<std::string>{"out.gbr"}));
  EXPECT_EQ(read_test_file(target), written);
}

TEST(DataFile, FailedWriteIsReportedOnceAndKeepsTheOldFile) {
  TEST_FOLDER folder;
  const std::string target = folder / "big.gbr";
  write_test_file(target, "old");
  ASSERT_TRUE(open_data_file(target.c_str(), "wb", CODING_ASCII, false));
  {
    FILE_SIZE_LIMIT limit(100000);
    const std::string block(1000, 'X');
    bool thrown = false;
    try {
      for (int i = 0; i < 2000; ++i) data_puts_line(block.c_str());
    } catch (const QTR_EXCEPTION& e) {
      thrown = true;
      EXPECT_TRUE(e.text.empty()) << "the error was shown already";
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(last_error_number, 25);
    data_puts("trailer after the failure");  // the writer's clean-up goes on without a second error
  }
  EXPECT_FALSE(close_data_file());
  EXPECT_EQ(read_test_file(target), "old");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"big.gbr"}));
}
