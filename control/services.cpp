#include "control/services.h"

#include "control/change_queue.h"
#include "link/codes.h"
#include "link/link.h"
#include "platform/platform.h"

namespace qvx {
namespace {

Service services[MAX_SERVICES];
int service_count = 0;
bool exited = false;
bool pass_taken = false;  // by a part, the last time the passes were asked for

// Runs `hook` of each part until one says the link is lost.
int until_lost(int (*Service::*hook)()) {
  for (int i = 0; i < service_count; ++i)
    if (services[i].*hook && (services[i].*hook)() == RC_TIMEOUT) return RC_TIMEOUT;
  return 0;
}

}  // namespace

// The exchange loop (link/) runs one hook each turn and one at each step
// of an exchange; each is this table's only while a part has joined that
// needs it, so that otherwise they cost nothing more.
bool add_service(const Service& service) {
  if (service_count == MAX_SERVICES) return false;
  services[service_count++] = service;
  if (service.exchange_turn) exchange_turn_hook = services_exchange_turn;
  if (service.exchange_step) exchange_step_hook = services_exchange_step;
  if (service.at_exit) platform_at_quit(services_at_exit);
  return true;
}

void remove_services() {
  service_count = 0;
  exited = false;
  pass_taken = false;
  exchange_turn_hook = nullptr;
  exchange_step_hook = nullptr;
  platform_at_quit(nullptr);
}

void services_exchange_turn() {
  for (int i = 0; i < service_count; ++i)
    if (services[i].exchange_turn) services[i].exchange_turn();
}

void services_exchange_step(ExchangeStep step, int length) {
  for (int i = 0; i < service_count; ++i)
    if (services[i].exchange_step) services[i].exchange_step(step, length);
}

void services_net_line(const char* peer, bool in, const char* text, int length) {
  for (int i = 0; i < service_count; ++i)
    if (services[i].net_line) services[i].net_line(peer, in, text, length);
}

// The change queue (control/change_queue.h) is control's own: it runs at
// the boundaries before the parts' hooks, whichever parts asked.
void services_link_found(const PassReading& reading) {
  forget_changes();
  for (int i = 0; i < service_count; ++i)
    if (services[i].link_found) services[i].link_found(reading);
}

int services_take_pass() {
  pass_taken = false;
  for (int i = 0; i < service_count; ++i) {
    int taken = services[i].take_pass ? services[i].take_pass() : PASS_NOT_TAKEN;
    if (taken == PASS_NOT_TAKEN) continue;
    pass_taken = taken == PASS_TAKEN;
    return taken;
  }
  return PASS_NOT_TAKEN;
}

bool services_pass_taken() { return pass_taken; }

int services_between_reads() {
  if (change_queue_run(true) == RC_TIMEOUT) return RC_TIMEOUT;
  return until_lost(&Service::between_reads);
}

void services_pass_done(const PassReading& reading) {
  change_queue_pass_done();
  for (int i = 0; i < service_count; ++i)
    if (services[i].pass_done) services[i].pass_done(reading);
}

int services_between_passes() {
  if (change_queue_run(false) == RC_TIMEOUT) return RC_TIMEOUT;
  return until_lost(&Service::between_passes);
}

void services_link_lost() {
  change_queue_fail_all();
  for (int i = 0; i < service_count; ++i)
    if (services[i].link_lost) services[i].link_lost();
}

void services_operator_tunes() {
  for (int i = 0; i < service_count; ++i)
    if (services[i].operator_tunes) services[i].operator_tunes();
}

void services_panel_drawn() {
  for (int i = 0; i < service_count; ++i)
    if (services[i].panel_drawn) services[i].panel_drawn();
}

void services_note(const PartNote& note) {
  for (int i = 0; i < service_count; ++i)
    if (services[i].note) services[i].note(note);
}

void services_at_exit() {
  if (exited) return;
  exited = true;
  for (int i = 0; i < service_count; ++i)
    if (services[i].at_exit) services[i].at_exit();
}

}  // namespace qvx
