// Suggestions for a misspelt command or flag, and for a flag
// given before its command.

#include "tools/acqhost/cli/suggestions.h"

#include <algorithm>

namespace acqhost {

// The distance is symmetric and zero for equal strings. An empty a costs b.size() insertions,
// since the loop over a never runs and the first row is returned as it stands.
size_t EditDistance(const std::string &a, const std::string &b) {
    // Optimal string alignment: three rows of the table suffice.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    // Row 0: making the first j characters of b out of nothing takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            // Two swapped neighbours cost one edit on top of the row two back. For "snpa" and
            // "snap" at i = 4, j = 4 that is before[2] + 1 = 1, where replacing both letters would
            // cost 2. The guards on i and j keep the indexes from running below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // The rows rotate without copying: before becomes row i - 1, previous row i, and current
        // gets the oldest row, which the next round overwrites from current[0] on.
        before.swap(previous);
        previous.swap(current);
    }
    // The swaps have moved the last finished row into previous.
    return previous[b.size()];
}

std::string NearestName(const std::string &word, const std::vector<std::string> &names) {
    const size_t allowed = word.size() <= 4 ? 1 : 2;
    std::string nearest;
    // Starting one past the allowed distance lets a single strict comparison do two jobs: it
    // refuses names too far away, and among equally near names it keeps the first in the list.
    size_t best = allowed + 1;
    for (const std::string &name : names) {
        const size_t d = EditDistance(word, name);
        // A distance as large as the name itself means that nothing of the name was matched, as
        // with the one-letter names "q" and "n", so such a name is no suggestion.
        if (d < best && d < name.size()) {
            best = d;
            nearest = name;
        }
    }
    return nearest;
}

namespace {

bool IsHelp(const std::string &name) { return name == "--help" || name == "--help-all"; }

// Every flag of app, as written on the command line (--name, -n).
std::vector<std::string> FlagsOf(const CLI::App *app) {
    std::vector<std::string> flags;
    // CLI11 hands out the names without their dashes. A positional argument has neither a long nor
    // a short name and so adds nothing.
    for (const CLI::Option *option : app->get_options()) {
        for (const std::string &name : option->get_lnames()) flags.push_back("--" + name);
        for (const std::string &name : option->get_snames()) flags.push_back("-" + name);
    }
    return flags;
}

// "snap", "snap and line", "integrate, sequence and view".
std::string Listed(const std::vector<std::string> &names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

}  // namespace

// Walks the words from left to right much as the parser would. The first word that it cannot place
// decides the answer, and later ones are not looked at.
std::string ExplainRefusedCommandLine(CLI::App &app, int argc, const char *const *argv) {
    // Given a filter, get_subcommands goes through all the commands defined; without one it would
    // return just those the parse reached.
    const std::vector<CLI::App *> commands = app.get_subcommands([](CLI::App *) { return true; });
    std::vector<std::string> commandNames;
    for (const CLI::App *c : commands) commandNames.push_back(c->get_name());
    // The command named anywhere on the line, for a flag given before it.
    const CLI::App *named = nullptr;
    for (int i = 1; i < argc && named == nullptr; ++i) {
        for (const CLI::App *c : commands) {
            if (c->get_name() == argv[i]) named = c;
        }
    }
    const CLI::App *context = nullptr;  // the command reached so far
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") return "";
        if (word.size() > 1 && word[0] == '-') {
            // "--name=value" is looked up as "--name", while word keeps the value for the examples
            // in the sentences below.
            const std::string flag = word.substr(0, word.find('='));
            const CLI::Option *option =
                context != nullptr ? context->get_option_no_throw(flag) : nullptr;
            // The app's own flags are known after a command too, so one of them written there is
            // not reported.
            if (option == nullptr) option = app.get_option_no_throw(flag);
            if (option != nullptr) {
                // A value in a word of its own follows an option that takes one.
                if (option->get_expected_min() > 0 && flag.size() == word.size()) i += 1;
                continue;
            }
            std::vector<std::string> takers;
            for (const CLI::App *c : commands) {
                if (c != context && !IsHelp(flag) && c->get_option_no_throw(flag) != nullptr) {
                    takers.push_back(c->get_name());
                }
            }
            // The usual slip comes first: the flag is right for the command on the line and merely
            // stands too early.
            if (context == nullptr && named != nullptr &&
                named->get_option_no_throw(flag) != nullptr) {
                return flag + " belongs after the command: " + named->get_name() + " " + word;
            }
            const CLI::App *command = context != nullptr ? context : named;
            if (command != nullptr && !takers.empty()) {
                return flag + " is not a flag of " + command->get_name() + "; " + Listed(takers) +
                       (takers.size() == 1 ? " takes" : " take") + " it";
            }
            if (!takers.empty()) {
                return flag + " is a flag of " + Listed(takers) +
                       ": give it after the command, e.g. " + takers.front() + " " + word;
            }
            std::vector<std::string> known = FlagsOf(&app);
            if (context != nullptr) {
                const std::vector<std::string> own = FlagsOf(context);
                // The command's flags go in front because NearestName keeps the first of equally
                // near names.
                known.insert(known.begin(), own.begin(), own.end());
            }
            const std::string nearest = NearestName(flag, known);
            if (nearest.empty()) return "";
            return "unknown flag " + flag +
                   (context != nullptr ? " for " + context->get_name() : std::string()) +
                   "; did you mean " + nearest + "?";
        }
        if (context != nullptr) continue;  // a command's own argument
        for (const CLI::App *c : commands) {
            if (c->get_name() == word) context = c;
        }
        if (context != nullptr) continue;
        // Before any command is reached, a plain word can only be meant as one. "snpa" has four
        // letters and is one swap from "snap", just within the limit.
        const std::string nearest = NearestName(word, commandNames);
        if (nearest.empty()) return "";
        return word + " is not a command; did you mean " + nearest + "?";
    }
    return "";
}

}  // namespace acqhost
