#include "hits/hits_part.h"

namespace qvx::hits {
namespace {

struct Part {
  HitsTable table;
  HitsLinks links;
  uint32_t generation = 0;
  bool ready = false;
};
Part part;

}  // namespace

bool hits_start(const HitsLinks& links) {
  part.links = links;
  part.ready = part.table.set_up();
  return part.ready;
}

void hits_take(const Record& record) {
  if (part.ready && part.table.add(record)) ++part.generation;
}

HitsTable& hits_table() { return part.table; }
uint32_t hits_generation() { return part.generation; }
const ChannelList* hits_channels() { return part.links.channels ? part.links.channels() : nullptr; }

bool hits_autostore(int32_t hz, int mode, const char** why) {
  if (!part.links.autostore) {
    *why = "no autostore list in this run";
    return false;
  }
  return part.links.autostore(hz, mode, why);
}

void hits_reset() {
  if (part.ready) part.table.clear();
  part.links = HitsLinks{};
  part.generation = 0;
  part.ready = false;
}

}  // namespace qvx::hits
