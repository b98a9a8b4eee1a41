/*
 * A recursive walk turns a parsed value into text, every level appending to the one output string,
 * so nested values need no temporary strings; the recursion goes as deep as the document nests.
 */
#include "korv3/mods/check/json_text.h"

#include "tolvek/kit/json_writer.h"

namespace korv3::anim_defs {

namespace {

void write(const qutl_json::Value& value, std::string& out) {
    switch (value.kind) {
        case qutl_json::kBool:
            out += value.truth ? "true" : "false";
            break;
        case qutl_json::kNumber:
            out += value.text();
            break;
        case qutl_json::kString:
            tolvek::write_json_text(value.text(), out);
            break;
        case qutl_json::kList: {
            out += '[';
            // The comma goes before every item but the first, so two numbers 1 and 2 give [1,2]
            // and an empty list gives [] with no stray comma.
            bool first = true;
            for (const qutl_json::Value& item : value.items()) {
                if (!first) out += ',';
                first = false;
                write(item, out);
            }
            out += ']';
            break;
        }
        case qutl_json::kObject: {
            out += '{';
            bool first = true;
            for (const qutl_json::Member& m : value.members()) {
                if (!first) out += ',';
                first = false;
                // Names go through the same escaping as string values, so a quotation mark inside
                // a name cannot end it early.
                tolvek::write_json_text(m.name(), out);
                out += ':';
                write(m.value, out);
            }
            out += '}';
            break;
        }
        default:
            out += "null";
            break;
    }
}

}  // namespace

std::string json_text(const qutl_json::Value& value) {
    std::string out;
    write(value, out);
    return out;
}

std::string json_quote(std::string_view text) {
    std::string out;
    tolvek::write_json_text(text, out);
    return out;
}

}  // namespace korv3::anim_defs
