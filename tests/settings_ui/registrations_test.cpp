#include "settings/registrations.h"

#include <gtest/gtest.h>

#include "fakes/fake_registry.h"

namespace tarvo {
namespace {

using platform::RegistryRoot;
using Write = fakes::FakeRegistry::Write;

// The association writes its three values in order, naming the executable without a folder;
// pressing twice writes the same three again.
TEST(Registrations, FileAssociation) {
    fakes::FakeRegistry registry;
    Registrations registrations(registry, "/opt/tarvo/bin/tarvo");
    registrations.registerFileAssociation();
    registrations.registerFileAssociation();
    const std::vector<Write> once = {
        {RegistryRoot::ClassesRoot, "MyApp", "", "Rec"},
        {RegistryRoot::ClassesRoot, ".wav", "", "MyApp"},
        {RegistryRoot::ClassesRoot, "MyApp", "shell\\open\\command", "tarvo %1"},
    };
    std::vector<Write> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(registry.writes, twice);
}

// The start entry names the executable with its folder; a root folder is not doubled.
TEST(Registrations, StartWithSession) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/tarvo/bin/tarvo", "/opt/tarvo/bin/tarvo"},
        {"/ab/tarvo", "/ab/tarvo"},
        {"/tarvo", "/tarvo"},
        {"C:\\Tarvo.exe", "C:\\Tarvo.exe"},
        {"C:\\Program Files\\Tarvo\\Tarvo.exe", "C:\\Program Files\\Tarvo\\Tarvo.exe"},
        {"tarvo", "tarvo"},
    };
    for (const auto& [executable, value] : cases) {
        fakes::FakeRegistry registry;
        Registrations(registry, executable).registerStartWithSession();
        EXPECT_EQ(
            registry.writes,
            (std::vector<Write>{{RegistryRoot::LocalMachine,
                                 "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "", value}}))
            << executable;
    }
    EXPECT_EQ(Registrations::startValue("C:\\", "Tarvo.exe"), "C:\\Tarvo.exe");
    EXPECT_EQ(Registrations::startValue("C:\\Tarvo", "Tarvo.exe"), "C:\\Tarvo\\Tarvo.exe");
}

// The start entry is read back and removed under the key it is written to; the association
// stays untouched by both.
TEST(Registrations, StartEntryReadBackAndRemoved) {
    fakes::FakeRegistry registry;
    Registrations registrations(registry, "/opt/tarvo/bin/tarvo");
    registrations.registerFileAssociation();
    EXPECT_FALSE(registrations.startsWithSession());
    registrations.registerStartWithSession();
    EXPECT_TRUE(registrations.startsWithSession());
    registrations.unregisterStartWithSession();
    EXPECT_FALSE(registrations.startsWithSession());
    EXPECT_EQ(registry.removals, (std::vector<fakes::FakeRegistry::Key>{
                                     {RegistryRoot::LocalMachine,
                                      "Software\\Microsoft\\Windows\\CurrentVersion\\Run", ""}}));
    EXPECT_EQ(registry.values.size(), 3u);
}

}  // namespace
}  // namespace tarvo
