#pragma once
// LV2 search paths for the discovery and hosting tests: a temporary folder of links to every
// bundle that Debian's swh-lv2 and x42-plugins packages install (they share /usr/lib/lv2 with
// whatever else is there), a small description-only bundle written for the test, bundles whose
// port indices are broken (around a copy of an installed plug-in's library), and what the lv2ls
// tool lists on a path.

#include "support/TestEnv.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace ostrel_lv2_test {

// The output of a shell command.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// How `body` went in a child process: a plug-in or library that crashes ends the child, not
// the test program, and the test can say what happened.
struct ChildRun {
    bool exited = false; // the child ended by itself, not by a signal
    int code = -1;       // its exit status, or the signal that ended it
    std::string output;  // what `body` returned
};

inline ChildRun runInChild(const std::function<std::string()>& body)
{
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string out = body();
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                _exit(3);
            done += size_t(n);
        }
        // No exit handlers, no destructors: the parent's temporary folders stay its own.
        _exit(0);
    }
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        run.output.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exited = pid > 0 && WIFEXITED(status);
    run.code = pid <= 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return run;
}

// The URIs lv2ls lists with LV2_PATH set to `path`.
inline std::set<std::string> lv2lsUris(const std::string& path)
{
    std::set<std::string> uris;
    const std::string out = commandOutput("LV2_PATH='" + path + "' lv2ls 2>/dev/null");
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start)
            uris.insert(out.substr(start, end - start));
    return uris;
}

// A folder holding one bundle that describes plug-ins of every kind: an instrument, an
// effect with a MIDI input, an oscillator, one of our own, one whose maker is only named by
// its project, and one with a name of 300 bytes. No binary is shipped; none is loaded. It is
// written at run time, so the tests find it from any working folder.
class FixtureLv2Bundle {
public:
    FixtureLv2Bundle()
    {
        const std::string bundle = dir.file("ostrel-test.lv2");
        mkdir(bundle.c_str(), 0755);
        ostrel_test::writeFile(bundle + "/manifest.ttl", kManifest);
        std::string plugins = kPlugins;
        std::string longName = "Long ";
        for (int i = 0; i < 150; ++i)
            longName += "\xc3\xa9"; // e acute: a cut at 255 bytes must not split one
        plugins.replace(plugins.find("@LONG_NAME@"), 11, longName);
        ostrel_test::writeFile(bundle + "/plugins.ttl", plugins);
    }
    const std::string& path() const { return dir.path(); }

private:
    static constexpr const char* kManifest = R"TTL(@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

<urn:ostrel:test#synth> a lv2:Plugin ; lv2:binary <test.so> ; rdfs:seeAlso <plugins.ttl> .
<urn:ostrel:test#midifx> a lv2:Plugin ; lv2:binary <test.so> ; rdfs:seeAlso <plugins.ttl> .
<urn:ostrel:test#osc> a lv2:Plugin ; lv2:binary <test.so> ; rdfs:seeAlso <plugins.ttl> .
<urn:ostrel:test#own> a lv2:Plugin ; lv2:binary <test.so> ; rdfs:seeAlso <plugins.ttl> .
<urn:ostrel:test#anon> a lv2:Plugin ; lv2:binary <test.so> ; rdfs:seeAlso <plugins.ttl> .
<urn:ostrel:test#long> a lv2:Plugin ; lv2:binary <test.so> ; rdfs:seeAlso <plugins.ttl> .
)TTL";
    static constexpr const char* kPlugins = R"TTL(@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix midi: <http://lv2plug.in/ns/ext/midi#> .

<urn:ostrel:test#maker> a doap:Project ; doap:name "Test Project" .

<urn:ostrel:test#synth> a lv2:Plugin, lv2:InstrumentPlugin ;
    doap:name "Test Synth" ;
    doap:maintainer [ foaf:name "Test Maker" ] ;
    lv2:minorVersion 2 ; lv2:microVersion 5 ;
    lv2:port [ a lv2:InputPort, atom:AtomPort ; atom:bufferType atom:Sequence ; atom:supports midi:MidiEvent ;
               lv2:index 0 ; lv2:symbol "midi_in" ; lv2:name "MIDI In" ] ,
             [ a lv2:OutputPort, lv2:AudioPort ; lv2:index 1 ; lv2:symbol "out" ; lv2:name "Out" ] .

<urn:ostrel:test#midifx> a lv2:Plugin, lv2:FilterPlugin ;
    doap:name "Test Note Filter" ;
    doap:maintainer [ foaf:name "Test Maker" ] ;
    lv2:port [ a lv2:InputPort, atom:AtomPort ; atom:bufferType atom:Sequence ; atom:supports midi:MidiEvent ;
               lv2:index 0 ; lv2:symbol "midi_in" ; lv2:name "MIDI In" ] ,
             [ a lv2:OutputPort, atom:AtomPort ; atom:bufferType atom:Sequence ; atom:supports midi:MidiEvent ;
               lv2:index 1 ; lv2:symbol "midi_out" ; lv2:name "MIDI Out" ] .

<urn:ostrel:test#osc> a lv2:Plugin, lv2:OscillatorPlugin ;
    doap:name "Test Oscillator" ;
    doap:maintainer [ foaf:name "Test Maker" ] ;
    lv2:port [ a lv2:OutputPort, lv2:AudioPort ; lv2:index 0 ; lv2:symbol "out" ; lv2:name "Out" ] .

<urn:ostrel:test#own> a lv2:Plugin, lv2:AmplifierPlugin ;
    doap:name "Own Gain" ;
    doap:maintainer [ foaf:name "Ostrel" ] ;
    lv2:port [ a lv2:InputPort, lv2:AudioPort ; lv2:index 0 ; lv2:symbol "in" ; lv2:name "In" ] ,
             [ a lv2:OutputPort, lv2:AudioPort ; lv2:index 1 ; lv2:symbol "out" ; lv2:name "Out" ] .

<urn:ostrel:test#anon> a lv2:Plugin ;
    doap:name "Nameless Maker Gain" ;
    lv2:project <urn:ostrel:test#maker> ;
    lv2:port [ a lv2:InputPort, lv2:AudioPort ; lv2:index 0 ; lv2:symbol "in" ; lv2:name "In" ] ,
             [ a lv2:OutputPort, lv2:AudioPort ; lv2:index 1 ; lv2:symbol "out" ; lv2:name "Out" ] .

<urn:ostrel:test#long> a lv2:Plugin, lv2:DelayPlugin ;
    doap:name "@LONG_NAME@" ;
    lv2:port [ a lv2:InputPort, lv2:AudioPort ; lv2:index 0 ; lv2:symbol "in" ; lv2:name "In" ] ,
             [ a lv2:OutputPort, lv2:AudioPort ; lv2:index 1 ; lv2:symbol "out" ; lv2:name "Out" ] .
)TTL";

    ostrel_test::TempDir dir;
};

// A folder holding one bundle written for the test: a manifest naming `uri` with `binary` as its
// library, and `plugin.ttl` with the plug-in's description (`ports`: its lv2:port objects in
// Turtle, prefixes lv2, atom and midi declared). With `binaryFrom` (an installed plug-in's
// library) the bundle's library is a copy of it, so the plug-in can be started: its URI must
// then be the one that library answers to. ok() is false when that library is not installed.
class HandWrittenLv2Bundle {
public:
    HandWrittenLv2Bundle(const std::string& uri, const std::string& name, const std::string& ports,
                         const std::string& binaryFrom = std::string())
    {
        const std::string bundle = dir.file("hand-written.lv2");
        mkdir(bundle.c_str(), 0755);
        std::string binary = "missing.so";
        if (!binaryFrom.empty()) {
            binary = binaryFrom.substr(binaryFrom.rfind('/') + 1);
            std::error_code error;
            copied = std::filesystem::copy_file(binaryFrom, bundle + "/" + binary, error);
        }
        ostrel_test::writeFile(bundle + "/manifest.ttl",
                               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n<" +
                                   uri + "> a lv2:Plugin ; lv2:binary <" + binary +
                                   "> ; rdfs:seeAlso <plugin.ttl> .\n");
        ostrel_test::writeFile(bundle + "/plugin.ttl",
                               "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                               "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                               "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                               "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n<" +
                                   uri + "> a lv2:Plugin, lv2:AmplifierPlugin ; doap:name \"" + name +
                                   "\" ;\n    lv2:port " + ports + " .\n");
    }
    bool ok() const { return copied; }
    const std::string& path() const { return dir.path(); }

private:
    ostrel_test::TempDir dir;
    bool copied = true;
};

// The ports of eg-amp (gain, audio in, audio out) with the indices given.
inline std::string egAmpPorts(const std::string& gain, const std::string& in, const std::string& out)
{
    return "[ a lv2:InputPort, lv2:ControlPort ; lv2:index " + gain +
           " ; lv2:symbol \"gain\" ; lv2:name \"Gain\" ; lv2:default 0.0 ; lv2:minimum -90.0 ; lv2:maximum 24.0 ] ,\n"
           "    [ a lv2:InputPort, lv2:AudioPort ; lv2:index " +
           in + " ; lv2:symbol \"in\" ; lv2:name \"In\" ] ,\n    [ a lv2:OutputPort, lv2:AudioPort ; lv2:index " + out +
           " ; lv2:symbol \"out\" ; lv2:name \"Out\" ]";
}

class DebianLv2Bundles {
public:
    DebianLv2Bundles()
    {
        const std::string listing = commandOutput("dpkg -L swh-lv2 x42-plugins 2>/dev/null");
        size_t start = 0;
        for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = listing.substr(start, end - start);
            const bool bundle = line.rfind("/usr/lib/lv2/", 0) == 0 && line.size() > 4 &&
                                line.compare(line.size() - 4, 4, ".lv2") == 0 &&
                                line.find('/', 13) == std::string::npos;
            if (bundle && symlink(line.c_str(), dir.file(line.substr(13)).c_str()) == 0)
                ++count;
        }
    }
    // False when the packages are not installed (the tests then skip with that reason).
    bool available() const { return count > 20; }
    const std::string& path() const { return dir.path(); }
    int bundleCount() const { return count; }

private:
    ostrel_test::TempDir dir;
    int count = 0;
};

} // namespace ostrel_lv2_test
