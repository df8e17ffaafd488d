// Shared pieces of the channel list tests: the two layouts' header lines,
// a CHIRP row with chosen columns changed, and a list loaded from a text
// put in the fake file system.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake.h"
#include "scan/list_csv.h"

namespace qvx::test {

// As CHIRP writes it today.
inline const std::string CHIRP_HEADER =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
    "CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";
// RadioReference's two exports: one tone column, or output and input tones.
inline const std::string RADIOREFERENCE_HEADER =
    "Frequency Output,Frequency Input,FCC Callsign,Agency/Category,Description,Alpha Tag,PL Tone,Mode,"
    "Class Station Code,Tag";
inline const std::string RADIOREFERENCE_TWO_TONES_HEADER =
    "Frequency Output,Frequency Input,FCC Callsign,Agency/Category,Description,Alpha Tag,PL Output Tone,"
    "PL Input Tone,Mode,Class Station Code,Tag";

// A CHIRP row for a plain narrow FM simplex channel, 1 "Simplex" on
// 146.52 MHz, with the named columns set to other values.
std::string chirp_row(std::initializer_list<std::pair<const char*, std::string>> changes = {});

constexpr char LIST_PATH[] = "/lists/bank.csv";

// `text` as the file LIST_PATH, loaded into `list`.
LoadResult load_text(const std::string& text, ChannelList* list);
// "line 14: REASON" (or "REASON") for each refusal a load noted.
std::vector<std::string> refusals(const LoadResult& result);
// "line N: REASON" or "REASON".
std::string said(const ListMessage& message);

}  // namespace qvx::test
