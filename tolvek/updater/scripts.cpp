/*
 * Builds the text of the scripts that finish an update after the game has ended; nothing is run or
 * written to disk here. Each full script waits for the game's process, does its work, leaves a
 * line in a failure file if that went wrong, starts the program again and deletes itself. One
 * Windows script runs a setup, and the other, like its shell twin, swaps a new folder in for the
 * old one. Values are checked before they are pasted in, and a refused value makes the whole
 * result an empty string, which callers must not take for a script.
 */
#include "tolvek/updater/scripts.h"

#include <cstdint>

namespace tolvek::sdl {

namespace {

// cmd can miss labels in a batch file with bare line feeds, and these scripts depend on goto and
// call.
constexpr std::string_view kCrLf = "\r\n";

void line(std::string& out, std::string_view text) {
    out += text;
    out += kCrLf;
}

// The names that stay with this copy, as the scripts take them: empty names,
// "." and "..", and names with a separator in them are passed over.
std::vector<std::string> kept_names(const std::vector<std::string>& names) {
    // Dropping is quiet here, whereas a name that fails script_value_safe refuses the whole
    // script: "saves/a" is passed over, "100%" ends in an empty result.
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
            continue;
        kept.push_back(name);
    }
    return kept;
}

bool all_safe(const std::vector<std::string>& values) {
    for (const std::string& value : values)
        if (!script_value_safe(value)) return false;
    return true;
}

// A value in single quotes for the shell; a single quote inside is closed,
// escaped and reopened.
std::string sq(std::string_view value) {
    // "it's" becomes 'it'\''s'. Within single quotes the shell expands nothing, so no other
    // character needs care.
    std::string out = "'";
    for (const char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

}  // namespace

bool script_value_safe(std::string_view value) {
    // Differs from the old game: only '"' and '%' were refused, but the retry
    // line echoes a name unquoted ('&', '|', '<', '>', '^' run or redirect
    // there), '!' breaks where delayed expansion is on, and a line end or other
    // control byte splits or garbles a line of the script.
    for (const char c : value) {
        // char may be signed; without the cast the bytes of non-ASCII UTF-8 letters would be
        // negative and refused as control bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return false;
        switch (c) {
            case '"':
            case '%':
            case '&':
            case '|':
            case '<':
            case '>':
            case '^':
            case '!':
                return false;
            default:
                break;
        }
    }
    return true;
}

std::string script_wait_for_game(std::uint32_t pid) {
    const std::string id = std::to_string(pid);
    std::string out;
    line(out, "@echo off");
    // Switches cmd to UTF-8 before any line that holds a path, so that non-ASCII paths are read as
    // written.
    line(out, "chcp 65001 >nul");
    line(out, "setlocal");
    // The retries file is named without a folder further on, so the script has to stand in its own
    // folder.
    line(out, "cd /d \"%~dp0\"");
    line(out, "set /a tries=0");
    line(out, ":wait");
    // tasklist reports success even when nothing matches, so find does the deciding. The blanks
    // round the number keep 12 from matching 1234.
    line(out, "tasklist /FI \"PID eq " + id + "\" /NH 2>nul | find \" " + id + " \" >nul || goto gone");
    line(out, "set /a tries+=1");
    // Each round waits about a second, since ping pauses between its two echoes. After 120 rounds,
    // some two minutes, the script goes on even if the process is still there.
    line(out, "if %tries% GEQ 120 goto gone");
    line(out, "ping -n 2 127.0.0.1 >nul");
    line(out, "goto wait");
    line(out, ":gone");
    return out;
}

std::string script_start_again(const std::string& program) {
    std::string out;
    if (!program.empty()) {
        const std::size_t cut = program.find_last_of("/\\");
        if (cut == std::string::npos) {
            // The empty pair of quotes is the window title; without it start would take the quoted
            // program for the title.
            line(out, "start \"\" \"" + program + "\"");
        } else {
            // A drive root ("C:\") keeps its separator.
            const std::size_t length = (cut == 2 && program[1] == ':') ? 3 : cut;
            // "C:\Games\a.exe" is cut at 8 and gives "C:\Games"; "C:\a.exe" is cut at 2 and gives
            // "C:\", as "C:" alone would mean the drive's current folder.
            line(out, "start \"\" /d \"" + program.substr(0, length) + "\" \"" + program + "\"");
        }
    }
    // The bare goto ends the batch run, so cmd does not look for a next line in the file that del
    // has just removed. Lines placed after this one can be reached only through call.
    line(out, "(goto) 2>nul & del \"%~f0\"");
    return out;
}

std::string write_setup_script(const std::string& setup, bool all_users, std::uint32_t pid,
                               const std::string& program, const std::string& install_folder,
                               const std::string& setup_sha256) {
    if (!all_safe({setup, program, install_folder})) return std::string();
    // The sum is pasted in without passing all_safe, so its form is checked here. An empty sum is
    // refused too, which means no script is made that would run a setup unchecked.
    if (setup_sha256.size() != 64 || setup_sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::string();
    const std::string scope = all_users ? "all" : "user";
    // /wait holds the script until the setup ends; without it the exit code would not be known and
    // the file would be deleted while in use.
    std::string s1 = "start \"\" /wait \"" + setup + "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART ";
    s1 += all_users ? "/ALLUSERS" : "/CURRENTUSER";
    if (!install_folder.empty()) s1 += " \"/DIR=" + install_folder + "\"";

    std::string out = script_wait_for_game(pid);
    // Differs from the old game: the setup lies where the user can replace it
    // and may run elevated, so its sums are checked again right before it runs.
    line(out, "set \"tolvek_sum=\"");
    // certutil prints a heading, then the sum, then a closing message: skip=1 passes the heading
    // and "if not defined" keeps the first line after it.
    line(out, "for /f \"skip=1 delims=\" %%h in ('certutil -hashfile \"" + setup +
                  "\" SHA256') do if not defined tolvek_sum set \"tolvek_sum=%%h\"");
    // Some certutil versions put blanks between the bytes. With the variable unset the replacement
    // would leave stray text, hence the test. An empty sum then fails the comparison and goes to
    // "changed".
    line(out, "if defined tolvek_sum set \"tolvek_sum=%tolvek_sum: =%\"");
    line(out, "if /i not \"%tolvek_sum%\"==\"" + setup_sha256 + "\" goto changed");
    line(out, s1);
    // Exit code 5 for all users writes "setup 5 all". The word stands last because a digit right
    // before '>' would be read as a handle number.
    line(out, "if not \"%errorlevel%\"==\"0\" echo setup %errorlevel% " + scope +
                  "> \"%~dp0tolvek-update-failed.txt\"");
    line(out, "del \"" + setup + "\" >nul 2>nul");
    line(out, "goto again");
    line(out, ":changed");
    line(out, "echo " + std::string(kSetupChangedLine) + "> \"%~dp0tolvek-update-failed.txt\"");
    line(out, "del \"" + setup + "\" >nul 2>nul");
    line(out, ":again");
    out += script_start_again(program);
    return out;
}

std::string write_move_script(const std::string& new_copy, const std::string& game, std::uint32_t pid,
                              const std::string& program, const std::vector<std::string>& keep_names) {
    const std::vector<std::string> names = kept_names(keep_names);
    if (!all_safe({new_copy, game, program}) || !all_safe(names)) return std::string();
    const std::string q_old = "\"" + game + ".old\"";
    const std::string q_game = "\"" + game + "\"";
    const std::string q_new = "\"" + new_copy + "\"";
    auto in = [](const std::string& folder, const std::string& name) {
        return "\"" + folder + "\\" + name + "\"";
    };

    std::string out = script_wait_for_game(pid);
    // A ".old" that is already there stops the swap before anything has moved.
    line(out, "if exist " + q_old + " goto back");
    // The kept names move into the new copy first, so they arrive with it when it takes the game's
    // place.
    for (const std::string& name : names)
        line(out, "if exist " + in(game, name) + " call :mv " + in(game, name) + " " + in(new_copy, name) +
                      " || goto back");
    line(out, "call :mv " + q_game + " " + q_old + " || goto back");
    // If the new copy can't take the place, the old folder is renamed back before the names are
    // returned, as they need the game's folder to exist again.
    line(out, "call :mv " + q_new + " " + q_game + " || (call :mv " + q_old + " " + q_game + " & goto back)");
    line(out, "rd /s /q " + q_old);
    line(out, "goto keep");
    line(out, ":back");
    // Returns whatever had already moved. A name still in the game's folder is left alone, so this
    // also holds after a stop half way through the list.
    for (const std::string& name : names)
        line(out, "if exist " + in(new_copy, name) + " if not exist " + in(game, name) + " call :mv " +
                      in(new_copy, name) + " " + in(game, name));
    line(out, "echo " + std::string(kMoveFailedLine) + "> \"%~dp0tolvek-update-failed.txt\"");
    line(out, ":keep");
    out += script_start_again(program);
    // Lies behind the end of the main script and is entered by call; its exit code drives the "||"
    // branches above.
    line(out, ":mv");
    line(out, "set /a n=0");
    line(out, ":mvtry");
    line(out, "move %1 %2 >nul 2>nul && exit /b 0");
    line(out, "set /a n+=1");
    line(out, "echo move %~nx1: try %n% failed>> \"tolvek-update-retries.txt\"");
    line(out, "if %n% GEQ 7 exit /b 1");
    // Whole-number division: after tries 1 to 6 w is 2, 2, 3, 3, 3, 4, and ping waits about one
    // second less than w, some 11 seconds together. The seventh failure gives up.
    line(out, "set /a w=n/3+2");
    line(out, "ping -n %w% 127.0.0.1 >nul");
    line(out, "goto mvtry");
    return out;
}

std::string write_move_script_sh(const std::string& new_copy, const std::string& game, std::uint32_t pid,
                                 const std::string& program, const std::vector<std::string>& keep_names) {
    const std::vector<std::string> names = kept_names(keep_names);
    if (!all_safe({new_copy, game, program}) || !all_safe(names)) return std::string();
    // "kill -0 0" asks about the script's own process group and would succeed on every look; a
    // number above INT32_MAX does not fit a signed 32-bit process id.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return std::string();
    const std::string old = sq(game + ".old");
    const std::string q_game = sq(game);
    const std::string q_new = sq(new_copy);
    auto in = [](const std::string& folder, const std::string& name) { return sq(folder + "/" + name); };

    std::string s;
    s += "#!/bin/sh\n";
    s += "# Puts a downloaded update in place once the game has ended, then starts the game again.\n";
    // The failure file, the retries file and the final rm use bare names, so the script enters its
    // own folder first and ends if it can't, with nothing moved yet.
    s += "case $0 in */*) cd -- \"${0%/*}\" || exit 1 ;; esac\n";
    // At most 120 looks, about a second apart.
    s += "tries=0\n";
    // Signal 0 sends nothing; it just tells whether the process can still be signalled.
    s += "while kill -0 " + std::to_string(pid) + " 2>/dev/null; do\n";
    s += "  tries=$((tries + 1))\n";
    s += "  if [ \"$tries\" -ge 120 ]; then break; fi\n";
    s += "  sleep 1\n";
    s += "done\n";
    // -e follows links and fails for a dangling one, which -h still finds.
    s += "present() { [ -e \"$1\" ] || [ -h \"$1\" ]; }\n";
    // Up to 7 tries, waiting 1, 1, 2, 2, 2 and 3 seconds between them.
    s += "mv_try() {\n";
    s += "  n=0\n";
    s += "  while :; do\n";
    s += "    mv -- \"$1\" \"$2\" >/dev/null 2>&1 && return 0\n";
    s += "    n=$((n + 1))\n";
    s += "    printf '%s\\n' \"move ${1##*/}: try $n failed\" >>" + std::string(kUpdateRetriesFile) + "\n";
    s += "    if [ \"$n\" -ge 7 ]; then return 1; fi\n";
    s += "    sleep $((n / 3 + 1))\n";
    s += "  done\n";
    s += "}\n";
    s += "put_in_place() {\n";
    // Needed before the move as well: mv onto an existing folder would put the game inside it and
    // not rename it.
    s += "  if present " + old + "; then return 1; fi\n";
    for (const std::string& name : names)
        s += "  if present " + in(game, name) + "; then mv_try " + in(game, name) + " " + in(new_copy, name) +
             " || return 1; fi\n";
    s += "  mv_try " + q_game + " " + old + " || return 1\n";
    s += "  if ! mv_try " + q_new + " " + q_game + "; then mv_try " + old + " " + q_game + "; return 1; fi\n";
    s += "  rm -rf -- " + old + "\n";
    s += "}\n";
    s += "if ! put_in_place; then\n";
    for (const std::string& name : names)
        s += "  if present " + in(new_copy, name) + " && ! present " + in(game, name) + "; then mv_try " +
             in(new_copy, name) + " " + in(game, name) + "; fi\n";
    s += "  printf '%s\\n' " + sq(kMoveFailedLine) + " >" + std::string(kUpdateFailedFile) + "\n";
    s += "fi\n";
    if (!program.empty()) {
        const std::size_t cut = program.rfind('/');
        if (cut == std::string::npos) {
            s += "( exec " + sq(program) + " ) </dev/null >/dev/null 2>&1 &\n";
        } else {
            // "/game" is cut at 0, where the part before the slash would be an empty folder name.
            const std::string folder = cut == 0 ? std::string("/") : program.substr(0, cut);
            // Runs in the background with its streams detached, so the script can end while the
            // game goes on. A failed cd keeps the program from starting in the wrong folder.
            s += "( cd -- " + sq(folder) + " && exec " + sq(program) + " ) </dev/null >/dev/null 2>&1 &\n";
        }
    }
    // The shell keeps its script open while it runs, so the file's name can be removed before the
    // last line.
    s += "rm -f -- \"${0##*/}\"\n";
    s += "exit 0\n";
    return s;
}

}  // namespace tolvek::sdl
