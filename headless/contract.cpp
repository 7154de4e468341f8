// The rules of the host's contract and the checks that span operations.

#include "headless/contract.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "headless/handles.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro and Clang through __has_feature, so both
// ways set one switch for the code below to test.
#define OSTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The query stands in its own #if because a preprocessor without __has_feature could not parse it,
// even behind a false defined() and &&.
#define OSTREL_ASAN 1
#endif
#endif
#if defined(OSTREL_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace headless {

namespace {

// The third field says whether a breach is recorded with checking off too. The rows only describe:
// the checks in this namespace pass the rule id, and for a warning the severity, to Violate
// themselves. A changed severity or third field therefore needs the matching change at the call
// and at the Checking() test around it.
constexpr ContractRule kRules[] = {
    {rule::kHandleNotIssued, Severity::Error, true,
     "a handle (or vessel handle) that this host never issued, or not of the kind the operation "
     "takes"},
    {rule::kHandleOtherVessel, Severity::Error, true,
     "a handle issued to another vessel than the one the operation acts on"},
    {rule::kHandleExitedVessel, Severity::Error, true,
     "a handle of a vessel that has exited since"},
    {rule::kHandleNull, Severity::Error, false,
     "a null handle where the operation needs one (a group member, a tank or thruster to act "
     "on, a status record, a VESSEL base's vessel handle)"},
    {rule::kAnimationUnknown, Severity::Error, false,
     "an animation id that was not created for this vessel"},
    {rule::kNumberNotFinite, Severity::Error, false, "a number that is NaN or infinite"},
    {rule::kThrusterLevelRange, Severity::Error, false, "a thruster level outside 0 to 1"},
    {rule::kTankOverCapacity, Severity::Warning, false,
     "a tank mass above the tank's capacity (a warning)"},
    {rule::kClassDefinitionContext, Severity::Error, false,
     "a class-definition call (tanks, thrusters, groups, flares, mesh) outside ovcSetClassCaps"},
    {rule::kAnimationCreationContext, Severity::Error, false,
     "an animation created outside ovcInit and ovcSetClassCaps"},
    {rule::kCallFromExit, Severity::Error, false, "any host call made from ovcExit"},
    {rule::kRecordOnStack, Severity::Error, false,
     "a transform record that lies on the thread's stack"},
    {rule::kRecordChanged, Severity::Error, false,
     "a transform record changed (or freed) while its vessel lives"},
    {rule::kScenarioTextTooLong, Severity::Error, false,
     "scenario item text longer than 255 characters"},
    {rule::kScenarioTextLineBreak, Severity::Error, false,
     "scenario item text that holds a line break"},
    {rule::kScenarioHandleExpired, Severity::Error, true,
     "a scenario handle (or a load's status record) used after the callback it was handed to"},
    {rule::kScenarioLineStale, Severity::Error, false,
     "a scenario line used after the next read or the end of the load"},
    {rule::kScenarioTextNull, Severity::Error, false,
     "a null item name or value handed to oapiWriteScenario_string, or a null line to "
     "ParseScenarioLineEx"},
    {rule::kRecordNullGroups, Severity::Error, false,
     "a transform record with a null group list and a nonzero group count"},
    {rule::kRecordKindUnknown, Severity::Error, false,
     "a transform record whose Kind() is none of the host's kinds (0 plain, 1 rotation, 2 "
     "translation)"},
    {rule::kGroupCountRange, Severity::Error, false,
     "CreateThrusterGroup with a negative count or one above the vessel's thruster count "
     "(refused before the array is read)"},
    {rule::kScenarioItemStructure, Severity::Error, false,
     "a scenario item whose key is not one plain word (or is BEGIN_VESSEL or END_VESSEL) or "
     "whose text holds a control byte"},
    {rule::kGroupTypeRange, Severity::Error, false,
     "CreateThrusterGroup with a group kind outside 0 to 14"},
    {rule::kArrayNull, Severity::Error, false,
     "CreateThrusterGroup with a null array and a count above 0"},
    {rule::kMeshIndexUnknown, Severity::Error, false,
     "SetMeshVisibilityMode of a mesh index AddMesh did not return for this vessel"},
    {rule::kNumberNegative, Severity::Error, false,
     "CreatePropellantResource with a capacity below 0"},
    {rule::kAttitudeModeRange, Severity::Error, false,
     "SetAttitudeMode with a mode outside 0 to 2 (refused)"},
    {rule::kRecordNull, Severity::Error, false,
     "AddAnimationComponent with a null transform record"},
    {rule::kTextNull, Severity::Error, false, "a null file name handed to oapiLoadMeshGlobal"},
    {rule::kTextUnterminated, Severity::Error, false,
     "a file name with no terminating NUL within 256 bytes (the host reads no further)"},
    {rule::kScenarioHandleDirection, Severity::Error, false,
     "a scenario being read written to (oapiWriteScenario_string, SaveDefaultState), or one "
     "being written read from"},
    {rule::kScenarioContext, Severity::Error, false, "ParseScenarioLineEx outside ovcLoadStateEx"},
    {rule::kFlightModelChanged, Severity::Warning, false,
     "a VESSEL base constructed with another flight-model setting than ovcInit was handed (a "
     "warning)"},
    {rule::kInstanceHandle, Severity::Error, false,
     "ovcInit returned an instance whose VESSEL base holds another vessel handle than the one "
     "it was handed"},
    {rule::kKeyResultRange, Severity::Warning, false,
     "ovcConsumeBufferedKey returned another value than 0 or 1 (taken as consumed; a "
     "warning)"},
    {rule::kLentWriteOutside, Severity::Error, false,
     "bytes before or after a buffer the host lent (the key-state array, a scenario line) "
     "written"},
    {rule::kLentReadOutside, Severity::Error, false,
     "the inaccessible page before or after a buffer the host lent read or written"},
    {rule::kLentReadOnlyWritten, Severity::Error, false,
     "the key-state array, lent read-only, changed by the callback"},
    {rule::kProcessFpEnvironment, Severity::Error, false,
     "a callback left the floating-point environment changed (rounding, enabled exceptions, "
     "flush to zero); the host restores it"},
    {rule::kProcessWorkingFolder, Severity::Error, false,
     "a callback left the working folder changed; the host changes back"},
    {rule::kProcessLocale, Severity::Error, false,
     "a callback left the locale changed (the C, the C++ or the thread's); the host restores "
     "it"},
    {rule::kProcessThreads, Severity::Error, false,
     "a callback (a command, under --check) left more or fewer threads alive (Linux)"},
    {rule::kProcessDescriptors, Severity::Error, false,
     "a callback (a command, under --check) left a file descriptor opened or closed (Linux)"},
    {rule::kProcessSignals, Severity::Error, false,
     "a callback (a command, under --check) left a signal's disposition changed; the host "
     "restores it (Linux)"},
};

// Names are compared as text, since equal literals from separately compiled code may have
// different addresses. The true answer outside a callback means that the context checks record
// nothing there.
bool InCallback(const Host& host, const char* a, const char* b = nullptr) {
  const char* cb = host.Callback();
  if (cb == nullptr) return true;  // outside any callback the context is not known
  return std::strcmp(cb, a) == 0 || (b != nullptr && std::strcmp(cb, b) == 0);
}

// The bytes a record's copy holds: the record, then its group list.
std::vector<unsigned char> Snapshot(const MGROUP_TRANSFORM* t, std::size_t bytes,
                                    const std::uint32_t* grp, std::uint32_t ngrp) {
  // A null list adds nothing, whatever ngrp says. A record of 40 bytes with 3 groups takes 40 + 3
  // * 4 = 52 bytes, and its list starts at byte 40.
  std::vector<unsigned char> copy(bytes + (grp != nullptr ? ngrp * sizeof(std::uint32_t) : 0));
  std::memcpy(copy.data(), reinterpret_cast<const unsigned char*>(t), bytes);
  if (grp != nullptr && ngrp > 0) std::memcpy(copy.data() + bytes, grp, ngrp * sizeof *grp);
  return copy;
}

}  // namespace

// The count is written without a test, so the pointer to it must not be null. The rows have static
// storage: the result stays valid for the whole run and is not the caller's to free.
const ContractRule* ContractRules(std::size_t* count) {
  *count = std::size(kRules);
  return kRules;
}

namespace contract {

// The digits are padded to a fixed width, so bits of 0x1f read "0x000000000000001f". Prefix, 16
// digits and NUL take 19 of the 32 bytes, so nothing is cut.
std::string HandleText(const void* handle) {
  if (handle == nullptr) return "null";
  char buf[32];
  (void)std::snprintf(buf, sizeof buf, "0x%016" PRIx64, handles::Bits(handle));
  return buf;
}

// Returns nothing, so it cannot stop the operation: the caller goes on whether or not a breach was
// recorded.
void CheckAnimationCreation(Host& host, const char* operation) {
  if (!host.Checking() || InCallback(host, "ovcInit", "ovcSetClassCaps")) return;
  host.Violate(rule::kAnimationCreationContext, operation, "",
               "animations are created in ovcInit or ovcSetClassCaps");
}

// Asks the sanitizer first, where there is one, then compares with the thread's bounds. False can
// also mean that the bounds could not be found out.
bool OnThreadStack(const void* address) {
#if defined(OSTREL_ASAN)
  // Under the address sanitizer a function's locals may live in its fake
  // stack, frames on the heap that stand for the thread's stack.
  if (void* fake = __asan_get_current_fake_stack()) {
    // The sanitizer takes a non-const pointer, hence the cast. It answers null for an address
    // outside the fake stack, and the range test below must still run then, because locals may
    // also lie on the real stack.
    if (__asan_addr_is_in_fake_stack(fake, const_cast<void*>(address), nullptr, nullptr) !=
        nullptr) {
      return true;
    }
  }
#endif
  // A thread's stack does not move, so its bounds are asked for once per
  // thread: on Linux the question reads the process's memory map.
  struct Bounds {
    // Stays false when the system does not give the bounds; the range test then fails for each
    // address.
    bool known = false;
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
  };
  // The lambda runs at a thread's first call and its result serves that thread's later calls. A
  // plain static would hold one thread's bounds for the others as well.
  thread_local const Bounds bounds = [] {
    Bounds b;
#if defined(_WIN32)
    ULONG_PTR stack_low = 0;
    ULONG_PTR stack_high = 0;
    GetCurrentThreadStackLimits(&stack_low, &stack_high);
    b.low = stack_low;
    b.high = stack_high;
    b.known = true;
#else
    pthread_attr_t attr;
    // On failure the attributes were not filled in, so there is nothing to destroy, and the
    // untouched Bounds says "not known".
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return b;
    void* base = nullptr;
    std::size_t size = 0;
    b.known = pthread_attr_getstack(&attr, &base, &size) == 0;
    // Destroyed whether or not the stack was read, because the attributes filled in above may own
    // memory.
    pthread_attr_destroy(&attr);
    // pthread_attr_getstack gives the lowest address of the stack, not the end from which it
    // grows, so adding the size gives the upper bound.
    b.low = reinterpret_cast<std::uintptr_t>(base);
    b.high = b.low + size;
#endif
    return b;
  }();
  // Compared as integers, since C++ does not define an order between pointers into unrelated
  // objects.
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  // The upper bound is exclusive: with low 0x7000 and size 0x1000, address 0x7fff is inside and
  // 0x8000 is not.
  return bounds.known && a >= bounds.low && a < bounds.high;
}

void CheckBase(Host& host, const HostVessel& v, int flight_model) {
  if (flight_model != v.cold->flight_model) {
    // The severity is handed over explicitly and has to agree with the rule's row in kRules. The
    // vessel's own setting is left as it is.
    host.Violate(
        rule::kFlightModelChanged, "VESSEL", std::to_string(flight_model),
        "ovcInit was handed " + std::to_string(v.cold->flight_model) + "; the host keeps that",
        Severity::Warning);
  }
}

bool CheckParseLine(Host& host, const char* line, StatusHandle status, const StatusRecord* st) {
  constexpr const char* kOperation = "ParseScenarioLineEx";
  // A null status record, or one whose scenario the host does not find, leaves this null and
  // passes the expiry test.
  const ScenarioRecord* scn = st != nullptr ? host.Scenario(st->scenario) : nullptr;
  // Stands before the Checking() test because an expired status refuses the line in both modes.
  if (scn != nullptr && scn->released) {
    host.Violate(rule::kScenarioHandleExpired, kOperation, HandleText(status),
                 "the status record was handed to a load that is over; the line is not taken");
    return false;
  }
  if (!host.Checking()) return true;
  if (line == nullptr) {
    host.Violate(rule::kScenarioTextNull, kOperation, "line null", "there is no line to take");
  } else if (const std::string* was = host.StaleLine(line)) {
    // Quotes at most 80 characters of the text StaleLine returned: a line of 200 shows its first
    // 80.
    host.Violate(rule::kScenarioLineStale, kOperation, "\"" + was->substr(0, 80) + "\"",
                 "the line was handed out before the last read or load and is no longer valid");
  }
  // Independent of the test of the line, as is the context test after it. A null line with a null
  // status, parsed in ovcTimestep, records three breaches in one call.
  if (status == nullptr) {
    host.Violate(rule::kHandleNull, kOperation, "status null",
                 "pass the status record ovcLoadStateEx was handed");
  }
  if (!InCallback(host, "ovcLoadStateEx")) {
    host.Violate(rule::kScenarioContext, kOperation, "",
                 "the host takes scenario lines in ovcLoadStateEx");
  }
  // The breaches recorded since the Checking() test do not refuse the line. A null line gets true
  // as well, so the caller has to deal with it before reading.
  return true;
}

bool CheckDefaultStateTarget(Host& host, ScenarioFileHandle scn, const ScenarioRecord* record) {
  constexpr const char* kOperation = "SaveDefaultState";
  // Without a record there is nothing to judge: the target is refused and no breach is recorded
  // here.
  if (record == nullptr) return false;
  // Expiry comes before direction, so a load's scenario whose callback is over is reported as
  // expired, with checking on or off.
  if (record->released) {
    host.Violate(rule::kScenarioHandleExpired, kOperation, HandleText(scn),
                 "the scenario was handed to a callback that is over; nothing is written");
    return false;
  }
  if (!record->writer) {
    if (host.Checking()) {
      host.Violate(rule::kScenarioHandleDirection, kOperation, HandleText(scn),
                   "the scenario is being read (the load's): nothing is written to it");
    }
    // Outside the Checking() test, so that the mode decides whether the breach is recorded but not
    // whether the scenario is written.
    return false;
  }
  return true;
}

void CheckRecordShape(Host& host, const MGROUP_TRANSFORM* record) {
  if (!host.Checking() || record == nullptr) return;
  // A null list with a count of 0 passes, and so does a list that is present with a count of 0.
  if (record->grp == nullptr && record->ngrp != 0) {
    host.Violate(rule::kRecordNullGroups, "AddAnimationComponent",
                 "grp null, ngrp " + std::to_string(record->ngrp),
                 "a record that counts groups needs their list");
  }
  // This calls into the record, so the record must still be alive here.
  const int kind = record->Kind();
  if (kind < 0 || kind > 2) {
    host.Violate(rule::kRecordKindUnknown, "AddAnimationComponent",
                 "Kind() " + std::to_string(kind),
                 "the host knows kinds 0 (plain), 1 (rotation) and 2 (translation)");
  }
}

// Must run after the component was added to the vessel's lists, because the copy's place is taken
// from the component count.
void KeepRecord(Host& host, HostVessel& v, const MGROUP_TRANSFORM* record) {
  if (record == nullptr) return;
  if (OnThreadStack(record)) {
    host.Violate(rule::kRecordOnStack, "AddAnimationComponent", HandleText(record),
                 "the record lies on the stack and is gone when the call returns");
    return;  // not kept: it cannot be compared later
  }
  auto copy = std::make_unique<RecordCopy>();
  // This size also marks where the group list begins in the copy; CheckRecords splits the bytes at
  // the same place.
  copy->record_bytes = Host::TransformBytes(record);
  copy->groups = record->grp;
  // A null list counts as 0 groups even if the record says 5, so neither the copy nor the later
  // comparison reads through a null pointer.
  copy->group_count = record->grp != nullptr ? record->ngrp : 0;
  copy->bytes = Snapshot(record, copy->record_bytes, copy->groups, copy->group_count);
  // The copy of the component just added.
  std::vector<std::unique_ptr<RecordCopy>>& records = v.cold->records;
  // Keeps records parallel to the components. If component 3 lay on the stack, records still has 2
  // entries; keeping component 4 grows it to 4, with a null entry at index 2 and the new copy at
  // index 3.
  records.resize(v.cold->lists.Counts().components);
  records.back() = std::move(copy);
}

void CheckRecords(Host& host, const HostVessel& v, std::size_t animation) {
  // Components store the id, not the index: with an id base of 100, animation 2 is looked up as
  // 102.
  const unsigned int id = host.AnimationIdBase() + static_cast<unsigned int>(animation);
  const std::span<const ComponentInfo> components = v.cold->lists.Components();
  const std::vector<std::unique_ptr<RecordCopy>>& records = v.cold->records;
  // The second bound is needed because records is shorter than the components when the latest of
  // them had no copy kept.
  for (std::size_t i = 0; i < components.size() && i < records.size(); ++i) {
    const ComponentInfo& c = components[i];
    // A null entry marks a component whose record was not kept, so there is nothing to compare it
    // with.
    if (c.anim != id || c.transform == nullptr || records[i] == nullptr) continue;
    const RecordCopy& r = *records[i];
    // Compared as bytes, without calling into the record: a record that is
    // gone must not be used.
    bool same = std::memcmp(reinterpret_cast<const unsigned char*>(c.transform), r.bytes.data(),
                            r.record_bytes) == 0;
    // The list is compared only if the record itself is unchanged, and through the address noted
    // at hand-over. One altered index is enough to count as a change.
    if (same && r.groups != nullptr && r.group_count > 0) {
      same = std::memcmp(r.groups, r.bytes.data() + r.record_bytes,
                         r.group_count * sizeof(std::uint32_t)) == 0;
    }
    // The loop goes on after a breach, so each changed component gets its own. The label counts
    // from 1: index 0 is "ac1".
    if (!same) {
      host.Violate(rule::kRecordChanged, "SetAnimation", "ac" + std::to_string(i + 1),
                   "the transform record of this component changed since it was handed over");
    }
  }
}

}  // namespace contract
}  // namespace headless
