// Parsing of ostrel-host's command line with CLI11, keeping the program's
// own contract: a usage error is the program's message and exit status 2, any
// option given twice is refused, and -h/--help prints the help text.
#include "ostrel-host/command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "headless/module_library.h"
#include "ostrel-host/flight_script.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {

namespace {

// Turns the argument list into a CommandLine, or into one error message and no value. Options are
// registered on a CLI11 app and its three subcommands, bound by reference to fields of the result
// or to locals that later steps read. Validators judge an option's text before it is converted.
// After the parse come the checks that span options, in a fixed order: repeated and unknown
// options, help, version, then the rules of the active command. The help text is built from the
// same registered options, so both must exist before it is asked for.
constexpr const char* kUsage =
    "usage: ostrel-host [--module PATH] [--labels FILE] [--trace FILE] [--timeline FILE.csv] "
    "[--state FILE.json] [--quiet] [--check] [--physics] SCRIPT\n"
    "       ostrel-host validate [options] MODULE\n"
    "       ostrel-host fuzz [options] MODULE\n"
    "       ostrel-host lint [options] MODULE\n"
    "       ostrel-host -h | --help | --version";

// The options of one command as the help text lists them.
std::string OptionTable(const CLI::App& app) {
  std::ostringstream out;
  for (const CLI::Option* opt : app.get_options()) {
    // An empty group name marks an option as hidden: it is left out of the table but still parsed,
    // as with --run-one, --worker and --channel.
    if (opt->get_group().empty()) continue;  // hidden
    std::string name = opt->get_name(false, true);
    // The value's name, without the parser's note of the check on it.
    const std::string type = opt->get_type_name().substr(0, opt->get_type_name().find(':'));
    // Flags have a type size of 0 and take no value, so they get no value name. For --strictness
    // the full type name carries the range check after a colon, and the cut above leaves just "N".
    if (!type.empty() && opt->get_type_size_max() > 0) name += " " + type;
    // A positional would otherwise appear with its type name appended, so the name built so far is
    // replaced by the bare one, such as "MODULE".
    if (opt->get_positional()) name = opt->get_name();
    std::string padded = "  " + name;
    // Descriptions start in column 24. "  --module PATH" has 15 characters and is padded to 24; "
    // --callback-timeout SECONDS" has 28, so its description moves to the next line, indented by
    // 24. The strict comparison leaves at least one space after a name of 23.
    if (padded.size() < 24) {
      padded.resize(24, ' ');
    } else {
      padded += "\n" + std::string(24, ' ');
    }
    std::string text = opt->get_description();
    // Continuation lines of a description line up under its first.
    std::string shown;
    for (const char c : text) {
      shown += c;
      // The registered descriptions hold bare line breaks, and the indentation is added here, so a
      // description should not bring its own.
      if (c == '\n') shown += std::string(24, ' ');
    }
    out << padded << shown << '\n';
  }
  return out.str();
}

// Joins the usage lines, the four option tables and the flight script commands into one text. The
// tables follow the registrations, but the exit status paragraphs are written by hand and must be
// kept in step with what the commands return. Line breaks inside the raw strings are printed as
// they stand.
std::string Help(const CLI::App& app, const CLI::App& validate, const CLI::App& fuzz,
                 const CLI::App& lint) {
  std::ostringstream out;
  out << kUsage << R"(

Runs the flight script SCRIPT ('-' reads standard input) on vessels of the
module library, prints what the vessels did, and stops at the first error.
`validate` runs the validator's tests on a module library; `fuzz` runs
random call sequences on it; `lint` checks its class definition. Options
may be written --name=value; `--` ends the options.

Options:
)" << OptionTable(app)
      << R"(
Exit status: 0 success, 1 an error in the script or a file (or a violation
under --check), 2 wrong usage. Errors go to standard error as FILE:LINE:
message. A vessel for which the module returns no instance is reported as such
an error, and the run goes on without a vessel of that name (commands for it
then find no current vessel).

ostrel-host validate [options] MODULE
)" << OptionTable(validate)
      << R"(
Exit status: 0 when no test FAILED, CRASHED or timed out, 1 otherwise.

ostrel-host fuzz [options] MODULE
)" << OptionTable(fuzz)
      << R"(
Exit status: 0 when nothing was found, 1 a violation or a crash (the failing
seed is printed).

ostrel-host lint [options] MODULE
)" << OptionTable(lint)
      << R"(
Exit status: 0 when no check found an error (nor, under --warnings-as-errors,
a warning), 1 otherwise.

)" << FlightScriptCommandHelp();
  return out.str();
}

// The first option of the app (or its subcommands) given more than once.
const CLI::Option* GivenTwice(const CLI::App& app) {
  for (const CLI::Option* opt : app.get_options()) {
    // A positional may rightly hold several values, such as the reports given with --join. Too
    // many modules or scripts get messages of their own later.
    if (opt->get_positional()) continue;
    // The count is of values received, which equals the times given because a named option here
    // takes one value at most and a flag records one per use. Subcommands are not searched from
    // here, so the caller passes every app in turn.
    if (opt->count() > 1) return opt;
  }
  return nullptr;
}

std::string OptionName(const CLI::Option* opt) {
  const auto& longs = opt->get_lnames();
  // The long name is preferred whichever form was typed, so "-h -h" is reported as "--help given
  // twice".
  if (!longs.empty()) return "--" + longs.front();
  const auto& shorts = opt->get_snames();
  return shorts.empty() ? opt->get_name() : "-" + shorts.front();
}

// Bounds of the validator's numeric options. Each is checked on the text as
// given, before it is converted, so that nothing wraps or rounds into range.
constexpr long long kMaxRepeat = 1000000;            // runs of each test
constexpr long long kMaxJobs = 1024;                 // children or workers at a time
constexpr double kMaxSeconds = 86400;                // a day: a test's limit or a fuzz run
constexpr double kMinFuzzSeconds = 0.001;            // less is a run that does nothing
constexpr double kMaxFrameBudgetNs = 1e12;           // a thousand seconds a frame
// 2^30 MiB times 2^20 bytes is 2^50 bytes, so a value within this bound still fits 64 bits when
// turned into bytes.
constexpr long long kMaxChildMemoryMiB = 1LL << 30;  // a pebibyte
constexpr double kMaxGravity = 1000;                 // m/s²: well above any world's

// A whole number from `low` to `high`, in digits alone.
CLI::Validator Whole(long long low, long long high) {
  // The bounds are captured by value because the validator runs during the parse, long after this
  // function has returned. An empty string means the text is accepted; anything else becomes the
  // parser's error message.
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        long long n = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, n);
        // Conversion stops at the first character that is no digit, so "12x" leaves ptr short of
        // the end and is refused. A number too large for long long sets ec instead of wrapping. A
        // leading minus is read, and then fails the range when `low` is 0 or more.
        if (text.empty() || text[0] == '+' || ec != std::errc() || ptr != end || n < low ||
            n > high) {
          return "'" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high);
        }
        return "";
      },
      "");
}

// The options of how a command contains the children it starts.
void AddContainment(CLI::App* command, validator::ContainmentOptions* c) {
  // Registers the same containment options for validate, fuzz and lint. The parser keeps
  // references to the fields of *c, so that object must stay in place until the parse is over.
  command->add_flag("--sandbox", c->sandbox,
                    "run every child in the sandbox (namespaces of its own, the\n"
                    "files read-only) or stop with an error where it cannot run;\n"
                    "the default where it can");
  command->add_flag("--no-sandbox", c->no_sandbox, "run the children without the sandbox");
  command
      ->add_option("--child-memory", c->child_memory_mib,
                   "limit each child's address space to MIB mebibytes (default " +
                       std::to_string(validator::kDefaultChildMemoryMiB) +
                       "; 0: no limit;\nnone in sanitised builds)")
      ->check(Whole(0, kMaxChildMemoryMiB))
      ->type_name("MIB");
}

// A seed: a whole number from 0 to 2^64 - 1.
CLI::Validator Seed() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // Reading into an unsigned type makes from_chars refuse a minus sign, so "-1" is an error
        // and does not wrap to the largest seed. 18446744073709551616, one past the top, is
        // refused as out of range.
        unsigned long long n = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, n);
        if (text.empty() || ec != std::errc() || ptr != end) {
          return "'" + text + "' is not a whole number from 0 to 18446744073709551615";
        }
        return "";
      },
      "");
}

// A finite number from `low` (or above it, when `open`) to `high`.
CLI::Validator Finite(double low, bool open, double high, const char* unit) {
  // Copies every parameter, but of `unit` just the pointer, so callers must pass text that
  // outlives the parse, such as a string literal.
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        double x = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, x);
        // from_chars also reads "inf" and "nan". The finiteness test is needed for nan above all,
        // since every comparison with it is false and it would pass both bounds. With `open` set,
        // a value equal to `low` is refused: a timeout of 0 fails, while a frame budget of 0 is
        // accepted.
        if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(x) ||
            (open ? x <= low : x < low) || x > high) {
          std::ostringstream range;
          range << "'" << text << "' is not a finite number of " << unit << " "
                << (open ? "more than " : "from ") << low << (open ? " and at most " : " to ")
                << high;
          return range.str();
        }
        return "";
      },
      "");
}

}  // namespace

// Gives out the constant itself, so the caller must not free it.
const char* UsageText() { return kUsage; }

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string* error) {
  CommandLine cl;
  CLI::App app("ostrel-host", "ostrel-host");
  // Removes the parser's built-in help flag. -h is then an ordinary flag, and the parse goes on to
  // the checks below instead of ending in an exception.
  app.set_help_flag();
  // Unknown arguments are collected instead of thrown, so that the loop after the parse can report
  // them in the program's own words.
  app.allow_extras();
  // Lets a repeated option through the parse so that GivenTwice can name it. The parser's default
  // policy would throw an ArgumentMismatch, which the handler below would misreport as a missing
  // value. Subcommands inherit these defaults when they are created, so this must come before
  // them.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  bool help = false;
  bool version = false;
  // A list although one script is wanted: a second script is then taken in and refused with a
  // clear message.
  std::vector<std::string> scripts;
  FlightOptions& f = cl.flight;
  app.add_flag("-h,--help", help, "print this text");
  app.add_flag("--version", version, "print the program's version and the module library it loads");
  app.add_option("--module", f.module,
                 "the module library (default: " + DefaultModuleFileName() +
                     " beside this program,\nor in an installation's ../lib/ostrel/)")
      ->type_name("PATH");
  app.add_option("--labels", f.labels,
                 "the class description, the class's own words for its parts\n"
                 "(default: the module's, NAME.class.json beside it, if there\n"
                 "is one)")
      ->type_name("FILE");
  app.add_option("--trace", f.trace,
                 "write the call trace as JSON Lines ('-' for standard output;\n"
                 "the account then goes to standard error)")
      ->type_name("FILE");
  app.add_option("--timeline", f.timeline, "write one CSV row per vessel per frame to FILE")
      ->type_name("FILE");
  app.add_option("--state", f.state,
                 "write every vessel's definition and state at the end of\n"
                 "the run to FILE, as JSON")
      ->type_name("FILE");
  app.add_flag("--quiet", f.quiet, "print nothing but errors");
  app.add_flag("--check", f.check,
               "check every host call against the host's contract, print each\n"
               "violation on standard error, and exit 1 after one");
  app.add_flag("--physics", f.physics,
               "fly the vessels: gravity, thrust, propellant and ground contact\n"
               "move them after each frame (docs/physics.md); ground contact\n"
               "then follows the flight");
  app.add_option("SCRIPT", scripts, "the flight script ('-' for standard input)");

  validator::ValidateOptions& v = cl.validate;
  CLI::App* validate = app.add_subcommand("validate", "test a module library");
  validate->set_help_flag();
  validate->allow_extras();
  std::vector<std::string> v_modules;
  std::string only;
  std::string skip;
  bool v_help = false;
  validate->add_flag("-h,--help", v_help, "print the help text");
  validate->add_flag("--list", v.list, "print the tests' names and descriptions");
  validate->add_flag("--rules", v.rules, "print the rules of the host's contract the host checks");
  validate->add_flag("--contract", v.contract,
                     "print the contract table: every operation's and callback's items,\n"
                     "their domains and rules, in Markdown");
  validate
      ->add_option("--strictness", v.strictness,
                   "1 to 10, how much each test does (default 5; CI uses 10)")
      ->check(CLI::Range(1, 10))
      ->type_name("N");
  validate->add_option("--seed", v.seed, "seed of every random choice (default: drawn and printed)")
      ->check(Seed())
      ->type_name("S");
  // Names share one comma-separated value because repeating the option is an error. The text is
  // split after the parse.
  validate->add_option("--only", only, "run only these tests (names separated by commas)")
      ->type_name("NAME[,NAME...]");
  validate->add_option("--skip", skip, "leave these tests out")->type_name("NAME[,NAME...]");
  validate
      ->add_option("--repeat", v.repeat,
                   "run each test K times, with seeds S, S+1, ... (at most 1000000)")
      ->check(Whole(1, kMaxRepeat))
      ->type_name("K");
  // Kept as text, since it is parsed later together with the rule that it needs --seed.
  std::string v_shard;
  validate
      ->add_option("--shard", v_shard,
                   "run only share K of N (K from 0) of the runs (tests times\n"
                   "repeats); needs --seed")
      ->type_name("K/N");
  validate->add_flag("--join", v.join,
                     "join the shares' JSON reports given in place of MODULE\n"
                     "into the whole run's report (--json, --junit)");
  validate->add_option("--jobs", v.jobs, "run N tests at a time (default 1)")
      ->check(Whole(1, kMaxJobs))
      ->type_name("N");
  validate
      ->add_option("--timeout", v.timeout,
                   "time limit of each test in seconds (default: the test's own,\n"
                   "30 to 180 s; docs/validator.md lists them)")
      ->check(Finite(0, true, kMaxSeconds, "seconds"))
      ->type_name("SECONDS");
  validate
      ->add_option("--callback-timeout", v.callback_timeout,
                   "end a test as TIMEOUT when one callback runs longer\n"
                   "than this (default 10 s)")
      ->check(Finite(0, true, kMaxSeconds, "seconds"))
      ->type_name("SECONDS");
  validate->add_option("--json", v.json, "write the results as JSON")->type_name("FILE");
  validate->add_option("--junit", v.junit, "write the results as JUnit XML")->type_name("FILE");
  validate->add_flag("--warnings-as-errors", v.warnings_as_errors,
                     "fail a test that passed with warnings");
  validate->add_flag("--in-process", v.in_process,
                     "run the tests in this process, one after another (for a debugger)");
  // The lower bound is closed here, unlike that of the timeouts, because 0 has a meaning of its
  // own.
  validate
      ->add_option("--frame-budget-ns", v.frame_budget_ns,
                   "fail frame-cost above this many ns per vessel and frame\n"
                   "(default 1000000, 1 ms; 0: report the cost only)")
      ->check(Finite(0, false, kMaxFrameBudgetNs, "nanoseconds"))
      ->type_name("NS");
  validate
      ->add_option("--gravity", v.gravity,
                   "the gravity of the definition test's hover check, m/s²\n"
                   "(default 9.80665)")
      ->check(Finite(0, true, kMaxGravity, "m/s²"))
      ->type_name("G");
  AddContainment(validate, &v.containment);
  // Registered with an empty group, which keeps these two out of the help text.
  validate->add_option("--run-one", v.run_one)->group("");
  validate->add_option("--channel", v.channel)->group("");
  validate->add_option("MODULE", v_modules, "the module library to test");

  validator::FuzzOptions& z = cl.fuzz;
  CLI::App* fuzz = app.add_subcommand("fuzz", "random call sequences on a module library");
  fuzz->set_help_flag();
  fuzz->allow_extras();
  std::vector<std::string> z_modules;
  bool z_help = false;
  fuzz->add_flag("-h,--help", z_help, "print the help text");
  fuzz->add_option("--duration", z.duration, "run for D seconds (default 60)")
      ->check(Finite(kMinFuzzSeconds, false, kMaxSeconds, "seconds"))
      ->type_name("D");
  fuzz->add_option("--jobs", z.jobs, "N worker processes (default 1)")
      ->check(Whole(1, kMaxJobs))
      ->type_name("N");
  fuzz->add_option("--seed", z.seed, "replay the sequence of seed S in this process")
      ->check(Seed())
      ->type_name("S");
  fuzz->add_option("--trace", z.trace, "with --seed: write the sequence's call trace")
      ->type_name("FILE");
  // Since 0 is refused here, the checks after the parse can read a count of 0 as --runs not given.
  fuzz->add_option("--runs", z.runs,
                   "run M seeds from the base seed, every one to its end, and\n"
                   "list every failing seed (in place of --duration)")
      ->check(CLI::PositiveNumber)
      ->type_name("M");
  fuzz->add_option("--base-seed", z.base_seed,
                   "with --runs: the first seed (default: drawn and printed)")
      ->check(Seed())
      ->type_name("S");
  std::string z_shard;
  fuzz->add_option("--shard", z_shard,
                   "with --runs: run only share K of N (K from 0) of the seeds;\n"
                   "needs --base-seed")
      ->type_name("K/N");
  fuzz->add_option("--json", z.json, "with --runs: write the findings as JSON")->type_name("FILE");
  fuzz->add_flag("--join", z.join,
                 "join the shares' JSON reports given in place of MODULE\n"
                 "into the whole campaign's (--json)");
  AddContainment(fuzz, &z.containment);
  fuzz->add_flag("--worker", z.worker)->group("");
  fuzz->add_option("--first-seed", z.first_seed)->group("");
  fuzz->add_option("--stride", z.stride)->group("");
  fuzz->add_option("--count", z.count)->group("");
  fuzz->add_option("--channel", z.channel)->group("");
  fuzz->add_option("MODULE", z_modules, "the module library to fuzz");

  validator::LintOptions& l = cl.lint;
  CLI::App* lint = app.add_subcommand("lint", "check a module library's class definition");
  lint->set_help_flag();
  lint->allow_extras();
  std::vector<std::string> l_modules;
  bool l_help = false;
  lint->add_flag("-h,--help", l_help, "print the help text");
  lint->add_option("--json", l.json,
                   "write the findings as JSON to FILE ('-' for standard output,\n"
                   "in place of the text)")
      ->type_name("FILE");
  lint->add_flag("--warnings-as-errors", l.warnings_as_errors, "exit 1 on a warning too");
  lint->add_option("--gravity", l.gravity,
                   "the gravity of the hover check, m/s² (default 9.80665):\n"
                   "a hover group that cannot lift the craft with full tanks\n"
                   "under it is a warning")
      ->check(Finite(0, true, kMaxGravity, "m/s²"))
      ->type_name("G");
  lint->add_option("--callback-timeout", l.callback_timeout,
                   "report a callback that runs longer than this (default 10 s)")
      ->check(Finite(0, true, kMaxSeconds, "seconds"))
      ->type_name("SECONDS");
  AddContainment(lint, &l.containment);
  lint->add_flag("--child", l.child)->group("");
  lint->add_option("--channel", l.channel)->group("");
  lint->add_option("MODULE", l_modules, "the module library to check");

  try {
    // Fills the bound fields and locals; nothing may read them before this point.
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // The parser's text begins with the option's name and a colon, so the cut turns a missing
    // value for --module into "--module needs a value". ArgumentMismatch derives from ParseError
    // and must be caught first, or the general handler would take it.
    const std::string what = e.what();
    *error = what.substr(0, what.find(':')) + " needs a value";
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    *error = e.what();
    return std::nullopt;
  }
  // The order settles which command counts should more than one have been parsed: validate, then
  // fuzz, then lint. With none, the program runs a flight script.
  CLI::App* active = validate->parsed() ? validate
                     : fuzz->parsed()   ? fuzz
                     : lint->parsed()   ? lint
                                        : &app;
  // All four apps are checked, because options of the main program may stand before a subcommand.
  // This comes ahead of help and version, so a repeated or unknown option is an error even beside
  // --help.
  for (const CLI::App* a :
       {static_cast<const CLI::App*>(&app), static_cast<const CLI::App*>(validate),
        static_cast<const CLI::App*>(fuzz), static_cast<const CLI::App*>(lint)}) {
    if (const CLI::Option* twice = GivenTwice(*a)) {
      *error = OptionName(twice) + " given twice";
      return std::nullopt;
    }
    for (const std::string& extra : a->remaining()) {
      if (extra == "--") continue;  // kept by the parser; it only ends the options
      *error = "unknown option " + extra;
      return std::nullopt;
    }
  }
  // Whichever command was asked, the answer is the whole text. It is built now because the apps
  // end with this function, and returning here means no script or module is needed. Help wins over
  // --version when both are given.
  if (help || v_help || z_help || l_help) {
    cl.command = CommandLine::Command::Help;
    cl.help = Help(app, *validate, *fuzz, *lint);
    return cl;
  }
  if (version) {
    // Reached by "--version validate", where the main app takes the flag and the subcommand is
    // active as well.
    if (active != &app) {
      *error = "--version is an option of ostrel-host itself";
      return std::nullopt;
    }
    cl.command = CommandLine::Command::Version;
    return cl;
  }
  // Copies out the single module path, or sets *error and returns false, leaving *out untouched.
  // Validate, fuzz and lint share it for the same wording.
  auto one_module = [&](const std::vector<std::string>& modules, std::string* out) {
    if (modules.empty()) {
      *error = "no module library given";
      return false;
    }
    if (modules.size() > 1) {
      *error = "more than one module library given";
      return false;
    }
    *out = modules.front();
    return true;
  };
  if (active == validate) {
    cl.command = CommandLine::Command::Validate;
    auto split = [](const std::string& list) {
      std::vector<std::string> names;
      std::stringstream in(list);
      std::string name;
      while (std::getline(in, name, ',')) {
        // Empty pieces are dropped: "a,,b," gives "a" and "b", and an option not given yields an
        // empty list.
        if (!name.empty()) names.push_back(name);
      }
      return names;
    };
    v.only = split(only);
    v.skip = split(skip);
    // Asked of the parser, since every 64-bit value is a legal seed and none is left to mean "not
    // given".
    v.seed_given = validate->count("--seed") > 0;
    // These print information without testing a module, so they return before one is demanded.
    if (v.list || v.rules || v.contract) return cl;
    // Here the positional arguments are report files, any number from one up, so this must return
    // before the check for exactly one module.
    if (v.join) {
      if (v_modules.empty()) {
        *error = "--join needs the shares' JSON reports";
        return std::nullopt;
      }
      v.join_files = v_modules;
      return cl;
    }
    if (!v_shard.empty()) {
      if (!validator::ParseShard(v_shard, &v.shard, error)) return std::nullopt;
      // A seed left out is drawn afresh for each run, and shares with different seeds would not be
      // parts of one whole.
      if (!v.seed_given) {
        *error = "--shard needs --seed, the same for every share";
        return std::nullopt;
      }
    }
    if (!one_module(v_modules, &v.module)) return std::nullopt;
    return cl;
  }
  if (active == fuzz) {
    cl.command = CommandLine::Command::Fuzz;
    z.seed_given = fuzz->count("--seed") > 0;
    z.base_seed_given = fuzz->count("--base-seed") > 0;
    // Must come before the campaign checks: joining uses --json without --runs, which they would
    // refuse.
    if (z.join) {
      if (z_modules.empty()) {
        *error = "--join needs the shares' JSON reports";
        return std::nullopt;
      }
      z.join_files = z_modules;
      return cl;
    }
    if (!z_shard.empty()) {
      if (!validator::ParseShard(z_shard, &z.shard, error)) return std::nullopt;
      // Stands ahead of the next check, so a lone --shard is answered with what it needs itself.
      if (z.runs == 0 || !z.base_seed_given) {
        *error = "--shard needs --runs and --base-seed, the same for every share";
        return std::nullopt;
      }
    }
    // A --runs count alone is fine, as the base seed is then drawn; the reverse is refused,
    // because these two options apply to a campaign.
    if ((z.base_seed_given || !z.json.empty()) && z.runs == 0) {
      *error = "--base-seed and --json belong to a campaign of --runs M seeds";
      return std::nullopt;
    }
    if (!z.trace.empty() && !z.seed_given) {
      *error = "--trace needs --seed (it writes the trace of one replayed sequence)";
      return std::nullopt;
    }
    if (!one_module(z_modules, &z.module)) return std::nullopt;
    return cl;
  }
  if (active == lint) {
    cl.command = CommandLine::Command::Lint;
    if (!one_module(l_modules, &l.module)) return std::nullopt;
    return cl;
  }
  // Just the main app gets this far. cl.command is not set on this path, so the value a new
  // CommandLine starts with must stand for running a script.
  if (scripts.empty()) {
    *error = "no script given";
    return std::nullopt;
  }
  if (scripts.size() > 1) {
    *error = "more than one script given";
    return std::nullopt;
  }
  // Passed on as typed, including '-' for standard input; no file is opened here.
  f.script = scripts.front();
  return cl;
}

}  // namespace ostrel_host
