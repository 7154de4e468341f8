// The contract table: one row per item of every operation and callback.
#include "headless/contract_table.h"

#include <iterator>
#include <string>

namespace headless {

namespace {

// Phrases many rows share.
#define FINITE_NUMBER "finite (its physical range is lint's)"
// Goes with the rule id number-not-finite in the rows that use it. It says that the value is kept,
// so a reader must not expect the host to replace or refuse a NaN. A row that treats such a number
// differently, as SetThrusterLevel does for its range, spells out its own text.
#define FINITE_OUTSIDE "NaN or infinite: kept as given; checked: error"
// For parameters that are vectors, or several of them in one row, such as "pt1, pt2, pt3" of
// SetTouchdownPoints. The words about reading during the call tell a module that its vector may go
// out of scope once the call returns, unlike a transform record.
#define FINITE_VECTORS \
  "three finite numbers each, read during the call (their physical sense is lint's)"
// Written to stand alone as a domain or to follow other words: CreateThruster's hp puts "null (fed
// by no tank), or " in front of it. A change of wording has to read well in both places.
#define TANK_HANDLE "a tank this vessel's CreatePropellantResource returned"
// Serves single thruster parameters as a whole cell and the array of CreateThrusterGroup after the
// word "each", so it starts in lower case and ends without a full stop.
#define OWN_THRUSTER "a thruster this vessel's CreateThruster returned"
// The shared phrase is a macro, not a constant, so that a row can join more text to it at compile
// time: adjacent string literals merge, and HANDLE_OUTSIDE " (returns 0)" becomes one cell. It
// tells two cases apart: a wrong handle is an error in both modes, while a null one is refused in
// both but recorded only when checking. Parameters that accept null, such as hp and parent, must
// not use it.
#define HANDLE_OUTSIDE                                                                          \
  "not issued, another vessel's or an exited vessel's: refused (error, checked or not); null: " \
  "refused (checked: error)"
// Four rule ids separated by single spaces, the form ContractTableMarkdown splits. A row that adds
// an id in front has to bring its own space, as "array-null " does, or the two ids run together
// into one. Rows in which null is allowed list the first three ids themselves, because handle-null
// cannot arise there.
#define HANDLE_RULES "handle-not-issued handle-other-vessel handle-exited-vessel handle-null"
// Names the one callback in which tanks, thrusters, groups, flares and meshes are to be defined.
// The animation rows do not use it, since they allow ovcInit as well.
#define CLASS_CONTEXT "ovcSetClassCaps (class definition)"
// Shared by the class-definition and the animation rows: in both cases a call from the wrong
// callback still takes effect, and the breach is recorded only when checking. A module can
// therefore appear to work unchecked and report errors once checking is on.
#define CLASS_OUTSIDE "made all the same; checked: error"
// For values that go from the host to the module, where the module cannot leave the domain. The
// rows that use it carry kNoRule, so a row that gains a rule needs a text of its own here.
#define HOST_VALUE "none: a value of the host's, which the module only reads"

// Each row holds operation, item, domain, what happens outside it, and the rule ids, in the column
// order of ContractTableMarkdown. An operation has one row per parameter, context or result, and
// rows print in the order written here. The ids are plain text, not the constants of contract.h,
// so the compiler does not notice a misspelt or renamed one. Cells go into the Markdown unescaped:
// a vertical bar or a line break inside one would split the row.
constexpr ContractEntry kEntries[] = {
    // --- every member of VESSEL ------------------------------------------------
    {"VESSEL (every member)", "the instance",
     "its VESSEL base holds the handle of a live vessel of this host",
     "not a live vessel's: refused, the member does nothing and returns 0, false or null (error, "
     "checked or not; an exited vessel's named so); null: the same (checked: error)",
     "handle-not-issued handle-exited-vessel handle-null"},
    {"VESSEL (every member)", "context",
     "any callback but ovcExit, on the host's thread (also every free function)",
     "from ovcExit: made all the same, checked: error; from a thread the module started: the "
     "program ends with status 1 before the call touches the host, naming the operation",
     "context-exit"},
    {"VESSEL", "hVessel", "a live vessel's handle: the instance's, the one ovcInit was handed",
     "another live vessel's: the base acts on that one (the instance ovcInit returns: checked "
     "error); not a live vessel's: the base acts on nothing (error, checked or not); null: the "
     "same (checked: error)",
     "instance-handle handle-not-issued handle-null"},
    {"VESSEL", "flightmodel", "the flight-model setting ovcInit was handed",
     "another: the host keeps the setting it handed (checked: warning)", "flight-model-changed"},
    {"GetHandle", "result",
     "the handle the base was constructed with (read in the module, no call)", HOST_VALUE, kNoRule},
    // --- class parameters ------------------------------------------------------
    {"SetSize", "size", FINITE_NUMBER, FINITE_OUTSIDE, "number-not-finite"},
    {"SetEmptyMass", "emass", FINITE_NUMBER, FINITE_OUTSIDE, "number-not-finite"},
    {"SetCW", "cw_z_pos, cw_z_neg, cw_x, cw_y", FINITE_NUMBER, FINITE_OUTSIDE, "number-not-finite"},
    {"SetWingAspect", "aspect", FINITE_NUMBER, FINITE_OUTSIDE, "number-not-finite"},
    {"SetWingEffectiveness", "eff", FINITE_NUMBER, FINITE_OUTSIDE, "number-not-finite"},
    {"SetCrossSections", "cs", FINITE_VECTORS, FINITE_OUTSIDE, "number-not-finite"},
    {"SetSurfaceFrictionCoeff", "mu_lng, mu_lat", FINITE_NUMBER, FINITE_OUTSIDE,
     "number-not-finite"},
    {"SetRotDrag", "rd", FINITE_VECTORS, FINITE_OUTSIDE, "number-not-finite"},
    {"SetMaxWheelbrakeForce", "f", FINITE_NUMBER, FINITE_OUTSIDE, "number-not-finite"},
    {"SetPMI", "pmi", FINITE_VECTORS, FINITE_OUTSIDE, "number-not-finite"},
    {"SetTrimScale", "scale", FINITE_NUMBER, FINITE_OUTSIDE, "number-not-finite"},
    {"SetCameraOffset", "co", FINITE_VECTORS, FINITE_OUTSIDE, "number-not-finite"},
    {"SetDockParams", "pos, dir, rot", FINITE_VECTORS, FINITE_OUTSIDE, "number-not-finite"},
    {"SetTouchdownPoints", "pt1, pt2, pt3", FINITE_VECTORS, FINITE_OUTSIDE, "number-not-finite"},
    {"EnableTransponder", "enable", "true or false",
     "none: every value of the type is in the domain", kNoRule},
    {"InitNavRadios", "nnav", "any count; the host keeps the number and makes nothing of it",
     "none: every value of the type is in the domain", kNoRule},
    // --- meshes ----------------------------------------------------------------
    {"AddMesh", "context", CLASS_CONTEXT, CLASS_OUTSIDE, "context-class-definition"},
    {"AddMesh", "hMesh", "null, or a mesh oapiLoadMeshGlobal returned in this run",
     "another value: the mesh is added as null (error, checked or not)", "handle-not-issued"},
    {"AddMesh", "ofs",
     "null (no offset), or three finite numbers, read during the call and not kept", FINITE_OUTSIDE,
     "number-not-finite"},
    {"AddMesh", "result", "the mesh's index among the vessel's meshes, from 0",
     "handed back to SetMeshVisibilityMode as idx", "mesh-index-unknown"},
    {"SetMeshVisibilityMode", "context", CLASS_CONTEXT, CLASS_OUTSIDE, "context-class-definition"},
    {"SetMeshVisibilityMode", "idx", "an index AddMesh returned for this vessel",
     "another: nothing changes (checked: error)", "mesh-index-unknown"},
    {"SetMeshVisibilityMode", "mode", "any 16-bit mode; the host keeps it",
     "none: every value of the type is in the domain", kNoRule},
    // --- propellant ------------------------------------------------------------
    {"CreatePropellantResource", "context", CLASS_CONTEXT, CLASS_OUTSIDE,
     "context-class-definition"},
    {"CreatePropellantResource", "maxmass", "finite, 0 or more (its size otherwise is lint's)",
     "kept as given; checked: error", "number-not-finite number-negative"},
    {"CreatePropellantResource", "mass", "finite: below 0 fills the tank, else at most maxmass",
     "above maxmass: kept (checked: warning); NaN or infinite: kept (checked: error)",
     "number-not-finite tank-over-capacity"},
    {"CreatePropellantResource", "efficiency", FINITE_NUMBER, FINITE_OUTSIDE, "number-not-finite"},
    {"CreatePropellantResource", "result",
     "a tank of this vessel, valid until the vessel exits; null once it has 65535",
     "handed back as a tank: the rules of ph", HANDLE_RULES},
    {"GetPropellantMass", "ph", TANK_HANDLE, HANDLE_OUTSIDE " (returns 0)", HANDLE_RULES},
    {"GetPropellantMass", "result", "the tank's mass in kg, as last set", HOST_VALUE, kNoRule},
    {"SetPropellantMass", "ph", TANK_HANDLE, HANDLE_OUTSIDE, HANDLE_RULES},
    {"SetPropellantMass", "mass",
     "finite, at most the tank's capacity (below 0 is kept, as the host keeps what a script or "
     "a scenario's PRPMASS sets)",
     "kept as given; NaN or infinite: checked error; above the capacity: checked warning",
     "number-not-finite tank-over-capacity"},
    // --- thrusters, groups and flares --------------------------------------------
    {"CreateThruster", "context", CLASS_CONTEXT, CLASS_OUTSIDE, "context-class-definition"},
    {"CreateThruster", "pos, dir", FINITE_VECTORS, FINITE_OUTSIDE, "number-not-finite"},
    {"CreateThruster", "maxth0, isp0, isp_ref, p_ref", FINITE_NUMBER, FINITE_OUTSIDE,
     "number-not-finite"},
    {"CreateThruster", "hp", "null (fed by no tank), or " TANK_HANDLE,
     "not issued, another vessel's or an exited vessel's: the thruster gets no tank (error, "
     "checked or not)",
     "handle-not-issued handle-other-vessel handle-exited-vessel"},
    {"CreateThruster", "result",
     "a thruster of this vessel, valid until the vessel exits; null once it has 65535",
     "handed back as a thruster: the rules of th", HANDLE_RULES},
    {"CreateThrusterGroup", "context", CLASS_CONTEXT, CLASS_OUTSIDE, "context-class-definition"},
    {"CreateThrusterGroup", "th",
     "an array of nth handles, each " OWN_THRUSTER ", read during the call and not kept; null "
     "only with nth 0",
     "null with nth above 0: an empty group (checked: error); a member not of this vessel: left "
     "out (error, checked or not); a null member: left out (checked: error)",
     "array-null " HANDLE_RULES},
    {"CreateThrusterGroup", "nth", "0 to the vessel's thruster count",
     "no group is made and no entry of th is read (checked: error)", "group-count-range"},
    {"CreateThrusterGroup", "thgt", "a group kind, 0 to 14",
     "the group keeps the number (checked: error)", "group-type-range"},
    {"CreateThrusterGroup", "result",
     "a group of this vessel, valid until it exits; null when refused",
     "handed back as a group: the rules of thg", HANDLE_RULES},
    {"AddExhaust", "context", CLASS_CONTEXT, CLASS_OUTSIDE, "context-class-definition"},
    {"AddExhaust", "th", OWN_THRUSTER, HANDLE_OUTSIDE " (a flare of no thruster)", HANDLE_RULES},
    {"AddExhaust", "lscale, wscale", FINITE_NUMBER, FINITE_OUTSIDE, "number-not-finite"},
    {"AddExhaust", "pos, dir", FINITE_VECTORS, FINITE_OUTSIDE, "number-not-finite"},
    {"AddExhaust", "tex", "null: this host issues no textures",
     "another value: the flare gets none (error, checked or not)", "handle-not-issued"},
    {"AddExhaust", "result", "the flare's index among the vessel's flares, from 0",
     "none: no operation takes it back", kNoRule},
    {"SetThrusterLevel", "th", OWN_THRUSTER, HANDLE_OUTSIDE, HANDLE_RULES},
    {"SetThrusterLevel", "level", "0 to 1",
     "kept as given; outside 0 to 1, NaN or infinite: checked error",
     "thruster-level-range number-not-finite"},
    {"GetThrusterGroupLevel", "thg", "a group this vessel's CreateThrusterGroup returned",
     HANDLE_OUTSIDE " (returns 0)", HANDLE_RULES},
    {"GetThrusterGroupLevel", "result", "0 to 1, above 0 while the group fires", HOST_VALUE,
     kNoRule},
    // --- animations --------------------------------------------------------------
    {"CreateAnimation", "context", "ovcInit or ovcSetClassCaps", CLASS_OUTSIDE,
     "context-animation-creation"},
    {"CreateAnimation", "initial_state", "finite", FINITE_OUTSIDE, "number-not-finite"},
    {"CreateAnimation", "result",
     "the animation's id: the host's id base (0 unless a driver sets another) plus its index",
     "handed back as anim: the rules of anim", "animation-unknown"},
    {"AddAnimationComponent", "context", "ovcInit or ovcSetClassCaps", CLASS_OUTSIDE,
     "context-animation-creation"},
    {"AddAnimationComponent", "anim", "an id CreateAnimation returned for this vessel",
     "the component is kept but belongs to no animation (checked: error)", "animation-unknown"},
    {"AddAnimationComponent", "state0, state1", "finite", FINITE_OUTSIDE, "number-not-finite"},
    {"AddAnimationComponent", "trans",
     "a record of kind 0, 1 or 2 (Kind()), not on the stack, unchanged and alive while the "
     "vessel lives (the host reads it then); its grp array of ngrp indices likewise, null only "
     "with ngrp 0",
     "null: the component moves nothing; on the stack: not kept; changed or freed: seen at the "
     "next SetAnimation of its animation (checked: error each)",
     "record-null record-on-stack record-changed record-kind-unknown record-null-groups"},
    {"AddAnimationComponent", "parent", "null, or a component of this vessel",
     "not issued, another vessel's or an exited vessel's: no parent (error, checked or not)",
     "handle-not-issued handle-other-vessel handle-exited-vessel"},
    {"AddAnimationComponent", "result", "a component of this vessel, taken back only as a parent",
     "handed back as parent: the rules of parent",
     "handle-not-issued handle-other-vessel handle-exited-vessel"},
    {"SetAnimation", "anim", "an id CreateAnimation returned for this vessel",
     "nothing changes and the result is false (checked: error)", "animation-unknown"},
    {"SetAnimation", "state", "finite", FINITE_OUTSIDE, "number-not-finite"},
    {"SetAnimation", "result", "true when anim is an animation of the vessel", HOST_VALUE, kNoRule},
    // --- contact and attitude ----------------------------------------------------
    {"GroundContact", "result", "true while the vessel touches the ground", HOST_VALUE, kNoRule},
    {"GetAttitudeMode", "result", "0 (off), 1 (rotation) or 2 (translation)", HOST_VALUE, kNoRule},
    {"SetAttitudeMode", "mode", "0 (off), 1 (rotation) or 2 (translation)",
     "refused: the result is false and the mode stays (checked: error)", "attitude-mode-range"},
    {"SetAttitudeMode", "result", "true when the host took the mode (not while it is locked)",
     HOST_VALUE, kNoRule},
    // --- scenario items ------------------------------------------------------------
    {"ParseScenarioLineEx", "context", "ovcLoadStateEx",
     "the line is taken all the same (checked: error)", "context-scenario"},
    {"ParseScenarioLineEx", "line",
     "a NUL-terminated line: the one oapiReadScenario_nextline last handed out, or the module's "
     "own text",
     "null: nothing is taken (checked: error); a line handed out before the last read or in an "
     "earlier load: it reads as the marker `<no-longer-valid> ` (checked: error)",
     "scenario-text-null scenario-line-stale"},
    {"ParseScenarioLineEx", "status", "the status record handed to this ovcLoadStateEx",
     "not issued: error, checked or not; of a load that is over: the line is not taken (error, "
     "checked or not); null: the line is taken (checked: error)",
     "handle-not-issued scenario-handle-expired handle-null"},
    {"SaveDefaultState", "scn", "the scenario handed to this ovcSaveState",
     "not issued, or of a callback that is over: nothing is written (error, checked or not); a "
     "load's: nothing is written (checked: error)",
     "handle-not-issued scenario-handle-expired scenario-handle-direction"},
    // --- services ----------------------------------------------------------------------
    {"oapiLoadMeshGlobal", "fname",
     "a file name, NUL-terminated within 256 bytes (at most 255 characters)",
     "null: the mesh of the empty name (checked: error); no NUL within 256 bytes: checked, the "
     "host reads no further and takes the first 255 (error); unchecked it reads to the NUL",
     "text-null text-unterminated"},
    {"oapiLoadMeshGlobal", "result", "the mesh of that name, one per name, valid for the run",
     "handed back to AddMesh as hMesh: the rules of hMesh", "handle-not-issued"},
    {"oapiGetSimStep", "result", "the length of the current frame in s, 0 or more", HOST_VALUE,
     kNoRule},
    {"oapiReadScenario_nextline", "scn", "the scenario handed to this ovcLoadStateEx",
     "not issued, or of a callback that is over: the result is false (error, checked or not); a "
     "save's: the result is false (checked: error)",
     "handle-not-issued scenario-handle-expired scenario-handle-direction"},
    {"oapiReadScenario_nextline", "line",
     "set, when the result is true, to the next line: NUL-terminated, writable, its length "
     "plus 1 bytes, valid until the next read or the end of the load; untouched when false",
     "checked: lent memory; a byte before its start or past its NUL read or written: error; "
     "used after the next read: it reads as the marker (error when handed back)",
     "lent-write-outside lent-read-outside scenario-line-stale"},
    {"oapiReadScenario_nextline", "result",
     "true with the next line, false at the end of the vessel's block", HOST_VALUE, kNoRule},
    {"oapiWriteScenario_string", "scn", "the scenario handed to this ovcSaveState",
     "not issued, or of a callback that is over: nothing is written (error, checked or not); a "
     "load's: nothing is written (checked: error)",
     "handle-not-issued scenario-handle-expired scenario-handle-direction"},
    {"oapiWriteScenario_string", "item",
     "one word of at most 255 characters: no blank, control byte, # or ;, not BEGIN_VESSEL or "
     "END_VESSEL",
     "null: not written (checked: error); not one such word: not written (checked: error, "
     "unchecked: a warning); longer: checked, not written and read no further (error)",
     "scenario-text-null scenario-item-structure scenario-text-too-long"},
    {"oapiWriteScenario_string", "string",
     "at most 255 characters, no line break or control byte but a tab; \"\" for none",
     "null: written as empty (checked: error); a line break or control byte: not written "
     "(checked: error, unchecked: a warning); longer: checked, not written and read no further "
     "(error)",
     "scenario-text-null scenario-text-line-break scenario-item-structure "
     "scenario-text-too-long"},
    // --- the callbacks: what the host hands over, lends and asks back --------------
    {"ovcInit", "hvessel", "the new vessel's handle, live until its ovcExit returns", HOST_VALUE,
     kNoRule},
    {"ovcInit", "flightmodel", "the vessel's flight-model setting (a script's, 1 by default)",
     "handed on to the VESSEL base: the rules of flightmodel", "flight-model-changed"},
    {"ovcInit", "result", "null (no instance), or a new instance whose VESSEL base holds hvessel",
     "null: the vessel is dropped; a base that holds another handle: checked error",
     "instance-handle"},
    {"ovcExit", "vessel", "an instance ovcInit returned, or null", HOST_VALUE, kNoRule},
    {"ovcSetClassCaps", "vessel", "the vessel's instance", HOST_VALUE, kNoRule},
    {"ovcSetClassCaps", "cfg", "a configuration handle lent for the call; no operation takes it",
     HOST_VALUE, kNoRule},
    {"ovcLoadStateEx", "vessel", "the vessel's instance", HOST_VALUE, kNoRule},
    {"ovcLoadStateEx", "scn, status", "lent for the call: a load's scenario and its status record",
     "used after the callback: refused (error, checked or not)", "scenario-handle-expired"},
    {"ovcSaveState", "vessel", "the vessel's instance", HOST_VALUE, kNoRule},
    {"ovcSaveState", "scn", "lent for the call: a save's scenario",
     "used after the callback: refused (error, checked or not)", "scenario-handle-expired"},
    {"ovcTimestep", "vessel", "the vessel's instance", HOST_VALUE, kNoRule},
    {"ovcTimestep", "simt",
     "finite, the simulation time at the end of the frame, never decreasing, from 0 to years",
     HOST_VALUE, kNoRule},
    {"ovcConsumeBufferedKey", "vessel", "the vessel's instance", HOST_VALUE, kNoRule},
    {"ovcConsumeBufferedKey", "key", "a key code, 0 to 255 (host/key_codes.h)", HOST_VALUE,
     kNoRule},
    {"ovcConsumeBufferedKey", "down", "true for a press, false for a release", HOST_VALUE, kNoRule},
    {"ovcConsumeBufferedKey", "kstate",
     "256 bytes lent read-only for the call: the byte of each held key has bit 0x80 set",
     "checked: lent memory; changed: error; a byte before its start or after its end read or "
     "written: error",
     "lent-read-only-written lent-write-outside lent-read-outside"},
    {"ovcConsumeBufferedKey", "result", "1 when the module consumed the key, else 0",
     "another value: taken as consumed (checked: warning)", "key-result-range"},
    {"every callback", "floating-point environment",
     "left as found: rounding mode, enabled exceptions, flush to zero",
     "checked: error naming the callback; the host puts it back", "process-fp-environment"},
    {"every callback", "working folder", "left as found",
     "checked: error naming the callback; the host changes back", "process-working-folder"},
    {"every callback", "locale", "left as found: the C locale, the C++ global locale, the thread's",
     "checked: error naming the callback; the host puts it back", "process-locale"},
    {"every callback", "threads alive",
     "left as found (Linux: compared after every callback in validate, after every command "
     "under --check)",
     "error naming the callback or the command", "process-threads"},
    {"every callback", "open file descriptors",
     "left as found (Linux: after every callback in validate, every command under --check)",
     "error naming the callback or the command", "process-descriptors"},
    {"every callback", "signal dispositions",
     "left as found (Linux: after every callback in validate, every command under --check)",
     "error naming the callback or the command; the host puts them back", "process-signals"},
};

#undef FINITE_NUMBER
#undef FINITE_OUTSIDE
#undef FINITE_VECTORS
#undef TANK_HANDLE
#undef OWN_THRUSTER
#undef HANDLE_OUTSIDE
#undef HANDLE_RULES
#undef CLASS_CONTEXT
#undef CLASS_OUTSIDE
#undef HOST_VALUE

}  // namespace

// Gives the rows as a pointer and a count, so a caller walks indices 0 to count - 1. The count is
// written without a test and must not be null.
const ContractEntry* ContractTable(std::size_t* count) {
  *count = std::size(kEntries);
  // The array is constant data with static storage, so the pointer stays valid after the return,
  // may be shared between callers and must not be freed.
  return kEntries;
}

// Builds the whole table as one string: two heading lines, then one line per entry in table order.
// Operation names without a space and rule ids are set as code, while the other cells are copied
// as they are. The result depends on kEntries and kNoRule alone, so repeated calls give the same
// text.
std::string ContractTableMarkdown() {
  // Markdown needs the dashed line to recognise a table, with as many columns as the heading. Both
  // have five, as has each row built below; a new field in ContractEntry means changing all three.
  std::string out = "| operation | item | domain | outside it | rules |\n|---|---|---|---|---|\n";
  // Each pass appends one complete line. Entries of the same operation repeat its name, so a row
  // can be read without the one above it.
  for (const ContractEntry& e : kEntries) {
    // The space decides the form: "SetSize" has none and is set as code, while "VESSEL (every
    // member)" and "every callback" have one and stay words. The copy into a std::string allows
    // both the search and the joining with + below.
    const std::string operation = e.operation;
    // A declared name as code; "every callback" and the like as words.
    out += operation.find(' ') == std::string::npos ? "| `" + operation + "` | "
                                                    : "| " + operation + " | ";
    // The cells from here to the rules are copied unescaped, so backticks within them act as
    // Markdown: the marker for a stale line in the ParseScenarioLineEx row shows as code.
    out += e.item;
    out += " | ";
    out += e.domain;
    out += " | ";
    out += e.outside;
    out += " | ";
    // Copied into a std::string so that the comparison with kNoRule is one of text and not of
    // addresses, and so that the ids can be cut out by position.
    const std::string rules = e.rules;
    // Has to come before the splitting, which would otherwise set the text of kNoRule as if it
    // were a rule id.
    if (rules == kNoRule) {
      out += "none";
    } else {
      // Position of the first character not yet written. It moves from the start of one id to the
      // start of the next.
      std::size_t at = 0;
      // Traced with "number-not-finite tank-over-capacity", 36 characters: the first space is at
      // 17, so characters 0 to 16 are written and the position becomes 18. No space follows, so
      // the end is 36, the remaining 18 characters are written, the position becomes 37 and the
      // loop stops.
      while (at < rules.size()) {
        // One space is taken as the separator. Two in a row would give an empty id between them,
        // printed as a bare pair of backticks, so the rows must keep to single spaces.
        std::size_t end = rules.find(' ', at);
        // The last id has no space after it. Without this line the end would stay npos, and adding
        // 1 below would wrap round to 0, so the loop would start again at the first id and not
        // finish.
        if (end == std::string::npos) end = rules.size();
        // The position is 0 just for the first id, so a comma goes before each later one and none
        // is left over at the end.
        if (at > 0) out += ", ";
        // The second argument of substr is a length, not an end position, hence the subtraction:
        // for an id from 18 to 36 it is 18.
        out += "`" + rules.substr(at, end - at) + "`";
        // Steps over the separating space. After the last id this lands one past the length, which
        // ends the loop; a stray space at the end of the list would end it as well, without adding
        // an empty id.
        at = end + 1;
      }
    }
    // Closes the rules cell and the row in both branches. The line break is needed because
    // Markdown takes one line as one row.
    out += " |\n";
  }
  // The text ends with a line break after the last row, so a caller can write it out or append to
  // it without adding one.
  return out;
}

}  // namespace headless
