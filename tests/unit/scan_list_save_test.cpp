// Saving channel lists: only the Skip field of a row whose mark changed is
// written anew, every other byte (refused rows, unknown columns, quoting,
// line breaks, the byte order mark) stays; saves that cannot keep the
// marks or cannot write leave the file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/list_csv.h"
#include "tests/unit/scan_support.h"

namespace qvx {
namespace {

using test::LIST_PATH;
using test::load_text;
using test::said;

// An older CHIRP layout with a column of the user's own, a refused row, a
// blank line, quoted fields, CRLF and no line break at the end.
const std::string ORIGINAL =
    "\xEF\xBB\xBFLocation,Name,Frequency,Tone,cToneFreq,Mode,Skip,Comment,Extra\r\n"
    "1,One,146.520000,,88.5,FM,,first,x\r\n"
    "2,Bad,146.530000,,88.5,USB,S,refused,\"kept, as is\"\r\n"
    "\r\n"
    "3,Three,146.540000,TSQL,100.0,FM,\"P\",third,\r\n"
    "4,\"Four, quoted\",146.550000,,88.5,FM,,fourth,\"keep \"\"this\"\"\"\r\n"
    "5,Five,146.560000,,88.5,FM,S,fifth,y";

// Each test starts from ORIGINAL loaded into `list`. ORIGINAL has five data rows and the USB one
// is refused, so four channels remain, with locations 1, 3, 4 and 5 at indexes 0 to 3. A fatal
// failure in SetUp() keeps the test body from running on a half-loaded list.
class ListSave : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    LoadResult r = load_text(ORIGINAL, &list);
    ASSERT_TRUE(r.loaded) << said(r.file);
    ASSERT_EQ(r.refused, 1);
    ASSERT_EQ(list.size(), 4);
  }
  // Takes the Location number from the file, not an index: location 3 is list[1], because row 2
  // was refused. The result of find() is dereferenced unchecked, so pass only 1, 3, 4 or 5.
  Channel& channel(int location) { return *list.find(location); }

  ChannelList list;
};

TEST_F(ListSave, OnlyTheChangedSkipFieldsAreWrittenAnew) {
  // The three edits cover a field that grows, one that shrinks and one that keeps its length: row
  // 1 goes from empty to S, row 3 from the quoted "P" (three bytes) to empty, row 5 from S to P.
  // Row 4 is not touched, and its doubled quotes must come through byte for byte.
  channel(1).mark = Mark::lockout;
  channel(3).mark = Mark::none;
  channel(5).mark = Mark::priority;
  EXPECT_EQ(list.unsaved(), 3);
  SaveResult r = save_channel_list(&list);
  ASSERT_TRUE(r.saved) << said(r.why);
  EXPECT_EQ(r.rewritten, 3);
  EXPECT_EQ(fake::file_text(LIST_PATH),
            "\xEF\xBB\xBFLocation,Name,Frequency,Tone,cToneFreq,Mode,Skip,Comment,Extra\r\n"
            "1,One,146.520000,,88.5,FM,S,first,x\r\n"
            "2,Bad,146.530000,,88.5,USB,S,refused,\"kept, as is\"\r\n"
            "\r\n"
            "3,Three,146.540000,TSQL,100.0,FM,,third,\r\n"
            "4,\"Four, quoted\",146.550000,,88.5,FM,,fourth,\"keep \"\"this\"\"\"\r\n"
            "5,Five,146.560000,,88.5,FM,P,fifth,y");
  EXPECT_EQ(list.unsaved(), 0);
}

// The first save moved every row after a Skip field that grew or shrank;
// a second save must still find each row's field.
TEST_F(ListSave, ASecondSaveWritesIntoTheTextTheFirstLeft) {
  // After the first save row 1 is one byte longer and row 3 three bytes shorter, so row 3 starts
  // one byte later than in ORIGINAL and rows 4 and 5 start two bytes earlier. Positions remembered
  // from the load would put the second save's marks into the wrong bytes.
  channel(1).mark = Mark::lockout;
  channel(3).mark = Mark::none;
  ASSERT_TRUE(save_channel_list(&list).saved);
  channel(4).mark = Mark::priority;
  channel(5).mark = Mark::none;
  channel(1).mark = Mark::none;
  SaveResult r = save_channel_list(&list);
  ASSERT_TRUE(r.saved) << said(r.why);
  // Rows 1, 4 and 5 count. Row 3 was already written empty by the first save, so it is no longer a
  // change.
  EXPECT_EQ(r.rewritten, 3);
  EXPECT_EQ(fake::file_text(LIST_PATH),
            "\xEF\xBB\xBFLocation,Name,Frequency,Tone,cToneFreq,Mode,Skip,Comment,Extra\r\n"
            "1,One,146.520000,,88.5,FM,,first,x\r\n"
            "2,Bad,146.530000,,88.5,USB,S,refused,\"kept, as is\"\r\n"
            "\r\n"
            "3,Three,146.540000,TSQL,100.0,FM,,third,\r\n"
            "4,\"Four, quoted\",146.550000,,88.5,FM,P,fourth,\"keep \"\"this\"\"\"\r\n"
            "5,Five,146.560000,,88.5,FM,,fifth,y");
}

TEST_F(ListSave, TheSavedFileReadsBackWithTheNewMarks) {
  channel(1).mark = Mark::priority;
  channel(5).mark = Mark::none;
  ASSERT_TRUE(save_channel_list(&list).saved);
  ChannelList again;
  LoadResult r = load_channel_list(LIST_PATH, &again);
  ASSERT_TRUE(r.loaded) << said(r.file);
  // The refused row must still be in the file and still be refused, which shows that the save
  // neither dropped nor repaired it.
  EXPECT_EQ(r.refused, 1);
  ASSERT_EQ(again.size(), list.size());
  for (int i = 0; i < list.size(); ++i) {
    EXPECT_EQ(again[i].location, list[i].location);
    EXPECT_EQ(again[i].hz, list[i].hz);
    EXPECT_STREQ(again[i].name, list[i].name);
    EXPECT_EQ(again[i].mark, list[i].mark) << list[i].location;
  }
}

TEST_F(ListSave, NothingChangedWritesNothing) {
  channel(3).temporary_lockout = true;  // the scanner's, for this run only
  // A mark set and put back equals the one in the file, so it is no change: what counts is the
  // difference from the saved mark, not that someone assigned to it. The replacement count shows
  // that not even identical bytes are written.
  channel(4).mark = Mark::lockout;
  channel(4).mark = Mark::none;
  SaveResult r = save_channel_list(&list);
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.rewritten, 0);
  EXPECT_EQ(fake::file_replacements(), 0);
  EXPECT_EQ(fake::file_text(LIST_PATH), ORIGINAL);
}

TEST_F(ListSave, AFailedWriteLeavesTheFileAndTheMarksUnsaved) {
  channel(1).mark = Mark::lockout;
  for (const char* why : {"No space left on device", "Read-only file system"}) {
    // The failure stays in force until fail_writes(nullptr), so the second round is also a retry
    // after a failed save. The mark must stay pending through both, or the last save would find
    // nothing to write and the S would never reach the file.
    fake::fail_writes(why);
    SaveResult r = save_channel_list(&list);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(said(r.why), std::string("cannot be saved: ") + why + "; the file is as it was");
    EXPECT_EQ(fake::file_text(LIST_PATH), ORIGINAL);
    EXPECT_EQ(list.unsaved(), 1);
  }
  fake::fail_writes(nullptr);
  ASSERT_TRUE(save_channel_list(&list).saved);
  EXPECT_NE(fake::file_text(LIST_PATH).find("1,One,146.520000,,88.5,FM,S,first,x\r\n"), std::string::npos);
}

// A save writes the whole file: one edited meanwhile (in a spreadsheet, by
// another copy of the program) would lose that edit.
TEST_F(ListSave, AFileChangedSinceItWasLoadedIsNotOverwritten) {
  channel(1).mark = Mark::lockout;
  const std::string edited = ORIGINAL + "\r\n6,Six,146.570000,,88.5,FM,,,\r\n";
  fake::put_file(LIST_PATH, edited);
  SaveResult r = save_channel_list(&list);
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(said(r.why),
            "changed since it was loaded; load it again (the marks are not saved, the file is kept)");
  EXPECT_EQ(fake::file_text(LIST_PATH), edited);

  // The same length with one byte different, in row 1's name: comparing sizes alone would miss
  // this edit, so the contents have to be compared.
  std::string same_size = ORIGINAL;
  same_size[same_size.find("One")] = 'X';
  fake::put_file(LIST_PATH, same_size);
  EXPECT_FALSE(save_channel_list(&list).saved);
  EXPECT_EQ(fake::file_text(LIST_PATH), same_size);

  fake::remove_file(LIST_PATH);
  r = save_channel_list(&list);
  EXPECT_EQ(said(r.why), "cannot be read before saving: No such file or directory; the marks are not saved");
  // Covers all three refused saves of this test, the longer file, the same-sized one and the
  // missing one.
  EXPECT_EQ(fake::file_replacements(), 0);
}

TEST(ListSaveLayouts, AListWithoutASkipColumnCannotKeepMarks) {
  fake::reset();
  // Both layouts load and scan normally; only keeping marks fails. The reason differs by layout,
  // and keeps_marks() tells it right after the load, before any save is tried. The mark itself
  // stays in the list and stays counted as unsaved.
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {test::RADIOREFERENCE_HEADER + "\n154.43000,,,County,Fire,FD,,FM,BM,Fire\n",
       "a RadioReference list has no Skip column, so lockout and priority last until the program ends; add "
       "an "
       "empty Skip column to keep them"},
      {"Location,Name,Frequency,Mode\n1,One,146.52,FM\n",
       "the file has no Skip column for lockout and priority; add an empty one to keep them"},
  };
  for (const auto& c : cases) {
    ChannelList list;
    ASSERT_TRUE(load_text(c.text, &list).loaded);
    EXPECT_FALSE(list.keeps_marks());
    list[0].mark = Mark::lockout;
    SaveResult r = save_channel_list(&list);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(said(r.why), c.why);
    EXPECT_EQ(fake::file_text(test::LIST_PATH), c.text);
    EXPECT_EQ(list.unsaved(), 1);
  }
}

TEST(ListSaveLayouts, ARadioReferenceListWithASkipColumnAddedKeepsMarksThere) {
  fake::reset();
  ChannelList list;
  // Skip is the last column here, so the new field ends at the line break: P is inserted just
  // before the CRLF of the first row, and S is removed from just before that of the second.
  const std::string text = test::RADIOREFERENCE_HEADER +
                           ",Skip\r\n154.43000,,,County,Fire,FD,114.8 PL,FM,BM,Fire,\r\n"
                           "155.47500,,,State,Aid,,CSQ,FMN,FB2,Interop,S\r\n";
  LoadResult loaded = load_text(text, &list);
  ASSERT_TRUE(loaded.loaded) << said(loaded.file);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1].mark, Mark::lockout);
  list[0].mark = Mark::priority;
  list[1].mark = Mark::none;
  ASSERT_TRUE(save_channel_list(&list).saved);
  EXPECT_EQ(fake::file_text(test::LIST_PATH),
            test::RADIOREFERENCE_HEADER +
                ",Skip\r\n154.43000,,,County,Fire,FD,114.8 PL,FM,BM,Fire,P\r\n"
                "155.47500,,,State,Aid,,CSQ,FMN,FB2,Interop,\r\n");
}

}  // namespace
}  // namespace qvx
