// The host's contract with a vessel module: the rules the host checks, by
// their stable ids, and the checks that need more than one operation's view.
//
// Misuse of a handle (rules handle-*) is always recorded, since the host
// refuses to act on such a handle; every other rule is checked only while
// Host::SetChecking(true) is on. Each breach is recorded in
// Host::Violations() with its rule id.
#pragma once

#include <cstddef>
#include <string>

#include "headless/host.h"
#include "headless/violations.h"
#include "host/host_api.h"

namespace headless {

namespace rule {
inline constexpr const char* kHandleNotIssued = "handle-not-issued";
inline constexpr const char* kHandleOtherVessel = "handle-other-vessel";
inline constexpr const char* kHandleExitedVessel = "handle-exited-vessel";
inline constexpr const char* kHandleNull = "handle-null";
inline constexpr const char* kAnimationUnknown = "animation-unknown";
inline constexpr const char* kNumberNotFinite = "number-not-finite";
inline constexpr const char* kThrusterLevelRange = "thruster-level-range";
inline constexpr const char* kTankOverCapacity = "tank-over-capacity";
inline constexpr const char* kClassDefinitionContext = "context-class-definition";
inline constexpr const char* kAnimationCreationContext = "context-animation-creation";
inline constexpr const char* kCallFromExit = "context-exit";
inline constexpr const char* kRecordOnStack = "record-on-stack";
inline constexpr const char* kRecordChanged = "record-changed";
inline constexpr const char* kScenarioTextTooLong = "scenario-text-too-long";
inline constexpr const char* kScenarioTextLineBreak = "scenario-text-line-break";
inline constexpr const char* kScenarioHandleExpired = "scenario-handle-expired";
inline constexpr const char* kScenarioLineStale = "scenario-line-stale";
inline constexpr const char* kScenarioTextNull = "scenario-text-null";
inline constexpr const char* kRecordNullGroups = "record-null-groups";
inline constexpr const char* kRecordKindUnknown = "record-kind-unknown";
inline constexpr const char* kGroupCountRange = "group-count-range";
inline constexpr const char* kScenarioItemStructure = "scenario-item-structure";
inline constexpr const char* kGroupTypeRange = "group-type-range";
inline constexpr const char* kArrayNull = "array-null";
inline constexpr const char* kMeshIndexUnknown = "mesh-index-unknown";
inline constexpr const char* kNumberNegative = "number-negative";
inline constexpr const char* kAttitudeModeRange = "attitude-mode-range";
inline constexpr const char* kRecordNull = "record-null";
inline constexpr const char* kTextNull = "text-null";
inline constexpr const char* kTextUnterminated = "text-unterminated";
inline constexpr const char* kScenarioHandleDirection = "scenario-handle-direction";
inline constexpr const char* kScenarioContext = "context-scenario";
inline constexpr const char* kFlightModelChanged = "flight-model-changed";
inline constexpr const char* kInstanceHandle = "instance-handle";
inline constexpr const char* kKeyResultRange = "key-result-range";
inline constexpr const char* kLentWriteOutside = "lent-write-outside";
inline constexpr const char* kLentReadOutside = "lent-read-outside";
inline constexpr const char* kLentReadOnlyWritten = "lent-read-only-written";
inline constexpr const char* kProcessFpEnvironment = "process-fp-environment";
inline constexpr const char* kProcessWorkingFolder = "process-working-folder";
inline constexpr const char* kProcessLocale = "process-locale";
inline constexpr const char* kProcessThreads = "process-threads";
inline constexpr const char* kProcessDescriptors = "process-descriptors";
inline constexpr const char* kProcessSignals = "process-signals";
}  // namespace rule

// One rule of the contract.
struct ContractRule {
  const char* id;
  Severity severity;
  bool always;  // checked with checking off too
  const char* description;
};

// Every rule, in a fixed order.
HOST_API const ContractRule* ContractRules(std::size_t* count);

// The longest text a scenario item may hold.
inline constexpr std::size_t kMaxScenarioText = 255;
// The longest file name oapiLoadMeshGlobal takes; the host reads no further.
inline constexpr std::size_t kMaxFileName = 255;
// The thruster-group kinds, as their numbers.
inline constexpr int kMaxGroupType = 14;

namespace contract {

// A handle's value as text for a violation ("0xa000..."; "null").
std::string HandleText(const void* handle);

// Checked mode: CreateAnimation and AddAnimationComponent belong to
// ovcInit and ovcSetClassCaps.
void CheckAnimationCreation(Host& host, const char* operation);

// Checked mode: a transform record handed to AddAnimationComponent is of a
// kind the host knows and has a group list where it counts groups. Reads the
// record's base and kind only.
void CheckRecordShape(Host& host, const MGROUP_TRANSFORM* record);

// Checked mode: keeps a copy of a transform record handed over with
// AddAnimationComponent, after checking that it does not lie on the stack.
void KeepRecord(Host& host, HostVessel& v, const MGROUP_TRANSFORM* record);
// Checked mode: the records of the animation's components are as they were
// handed over.
void CheckRecords(Host& host, const HostVessel& v, std::size_t animation);

// True when the address lies within the running thread's stack.
bool OnThreadStack(const void* address);

// Checked mode: a VESSEL base holds the flight-model setting its vessel's
// ovcInit was handed.
void CheckBase(Host& host, const HostVessel& v, int flight_model);

// ParseScenarioLineEx's line and status: an expired status is refused
// (recorded whether or not checking is on); checked, a null or retired
// line, a null status and a call outside ovcLoadStateEx are breaches. True
// when the host takes the line.
bool CheckParseLine(Host& host, const char* line, StatusHandle status, const StatusRecord* st);

// SaveDefaultState's scenario: one of a save, while its callback runs. An
// expired one is recorded whether or not checking is on, a load's only when
// checking; neither is written. True when the host writes to it.
bool CheckDefaultStateTarget(Host& host, ScenarioFileHandle scn, const ScenarioRecord* record);

}  // namespace contract
}  // namespace headless
