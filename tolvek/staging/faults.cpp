/*
 * Keeps one process-wide set of faults behind a mutex and answers the staging code from it; an
 * unset callback or a zero limit means no fault.
 */
#include "tolvek/staging/faults.h"

#include <mutex>

namespace tolvek {

namespace {

std::mutex& faults_mutex() {
    static std::mutex m;
    return m;
}

StagingFaults& faults() {
    static StagingFaults f;
    return f;
}

}  // namespace

void set_staging_faults(StagingFaults set) {
    std::lock_guard lock(faults_mutex());
    faults() = std::move(set);
}

std::error_code injected_move_fault(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The callback runs while the lock is held, here and in the functions below, and the mutex is
    // not recursive: a callback must not call back into anything in this file.
    std::lock_guard lock(faults_mutex());
    return faults().move ? faults().move(from, to) : std::error_code{};
}

int injected_write_fault(const std::filesystem::path& file) {
    std::lock_guard lock(faults_mutex());
    return faults().write ? faults().write(file) : 0;
}

std::error_code injected_list_fault(const std::filesystem::path& folder) {
    std::lock_guard lock(faults_mutex());
    return faults().list ? faults().list(folder) : std::error_code{};
}

bool injected_cut_off(const std::filesystem::path& file) {
    std::lock_guard lock(faults_mutex());
    return faults().cut_off && faults().cut_off(file);
}

std::size_t copy_file_limit(std::size_t limit) {
    std::lock_guard lock(faults_mutex());
    return faults().copy_max_files != 0 ? faults().copy_max_files : limit;
}

}  // namespace tolvek
