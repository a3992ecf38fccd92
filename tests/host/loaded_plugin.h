// The built plug-in as a host holds it: the library loaded once per run, a fresh
// instance per test, and host buffers that show every byte the plug-in wrote.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "plugin_entry.h"
#include "plugin_host.h"

namespace hosttest {

using testhost::pluginEntry;

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        const vsthost::Entry entry = pluginEntry();
        ASSERT_NE(entry, nullptr);
        vsthost::Effect* effect = entry(vsthost::hostCallback);
        ASSERT_NE(effect, nullptr);
        plugin = std::make_unique<vsthost::Plugin>(effect);
    }

    vsthost::Effect* record() const { return plugin->record(); }

    std::unique_ptr<vsthost::Plugin> plugin;
};

// A host text buffer, filled with a mark before each request so that what the
// plug-in wrote, and how far, can be read back.
struct HostBuffer {
    static constexpr char mark = '\x7e';
    std::array<char, 128> bytes;

    HostBuffer() { bytes.fill(mark); }

    bool untouched() const {
        for (char b : bytes) {
            if (b != mark) return false;
        }
        return true;
    }
    // How many bytes from the start were written: the text and its terminator.
    std::size_t written() const {
        std::size_t last = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != mark) last = i + 1;
        }
        return last;
    }
    // The text up to its terminator; empty when nothing terminated was written.
    std::string text() const {
        const void* end = std::memchr(bytes.data(), '\0', bytes.size());
        return end ? std::string(bytes.data()) : std::string();
    }
    char* data() { return bytes.data(); }
};

}  // namespace hosttest
