/*
 * Appends a parsed JSON tree to the caller's string by recursion: lists and objects call the value
 * writer again for their children, while string values and member names share one quoting
 * function.
 */
#include "tolvek/kit/json_writer.h"

namespace tolvek {

void write_json_text(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // A plain char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and get
        // escaped as if it were below 32.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
    }
    out += '"';
}

void write_json_value(const JsonValue& value, std::string& out) {
    switch (value.kind) {
        case kJsonNull:
            out += "null";
            break;
        case kJsonBool:
        case kJsonNumber:
            out += value.text();
            break;
        case kJsonString:
            write_json_text(value.text(), out);
            break;
        case kJsonList:
            out += '[';
            for (std::size_t i = 0; i < value.items().size(); ++i) {
                if (i) out += ',';
                write_json_value(value.items()[i], out);
            }
            out += ']';
            break;
        case kJsonObject:
            out += '{';
            for (std::size_t i = 0; i < value.members().size(); ++i) {
                if (i) out += ',';
                write_json_text(value.members()[i].name(), out);
                out += ':';
                write_json_value(value.members()[i].value, out);
            }
            out += '}';
            break;
        default:
            break;
    }
}

}  // namespace tolvek
