#pragma once
// The pages' check against their readers: a recorder of the keys the
// readers look up (through the reader's key observer) and the comparison of
// a page's rows with them. Shared by the tests that run the readers.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "draxel/qreader/key_observer.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "upgrades/reference/reference.h"

namespace reference_check {

// Records every key the readers look up while it lives.
class KeyRecorder {
public:
    KeyRecorder() {
        saved_ = *qrdr::key_observer();
        saved_context_ = *qrdr::key_observer_context();
        *qrdr::key_observer() = &KeyRecorder::observe;
        *qrdr::key_observer_context() = this;
    }
    ~KeyRecorder() {
        *qrdr::key_observer() = saved_;
        *qrdr::key_observer_context() = saved_context_;
    }
    KeyRecorder(const KeyRecorder&) = delete;
    KeyRecorder& operator=(const KeyRecorder&) = delete;

    const std::set<std::string>& keys() const { return keys_; }

private:
    static void observe(void* context, const char* key, const void*) {
        static_cast<KeyRecorder*>(context)->keys_.insert(key);
    }
    qrdr::KeyObserver saved_ = nullptr;
    void* saved_context_ = nullptr;
    std::set<std::string> keys_;
};

// The page's keys; with `checked_only`, those without the not-checked mark.
inline std::set<std::string> page_keys(std::string_view page_key, bool checked_only) {
    std::set<std::string> keys;
    for (const korv3::ReferencePage& page : korv3::modding_reference_pages())
        if (page.key == page_key)
            for (const korv3::ReferenceRow& row : page.rows)
                if (!checked_only || !row.unchecked) keys.insert(std::string(row.key));
    return keys;
}

inline std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    for (const std::string& k : a)
        if (!b.count(k)) out.insert(k);
    return out;
}

inline std::string joined(const std::set<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

// A reader file in its text form, read into a tree as the game's loader
// would give it.
inline qrdr::Node* text_tree(const std::string& text) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return nullptr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    return tree;
}

// The page against the keys a reader took (less the fixture's own names):
// a not-checked row may stand unread, but what is read stands on the page.
inline void expect_page_follows(std::string_view page_key, const std::set<std::string>& keys,
                                const std::set<std::string>& own_names) {
    const std::set<std::string> page = page_keys(page_key, false);
    ASSERT_FALSE(page.empty());
    const std::set<std::string> read = minus(keys, own_names);
    EXPECT_EQ(joined(minus(read, page)), "") << "read but not on the page";
    EXPECT_EQ(joined(minus(page_keys(page_key, true), read)), "") << "on the page but read by no reader";
}

}  // namespace reference_check
