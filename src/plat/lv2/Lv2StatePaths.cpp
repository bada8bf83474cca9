/*
 * Folds paths to a plain form and finds the first file a Turtle text names outside a set of
 * folders. lv2StatePathsInside starts serd's reader, which calls onBase, onPrefix and onStatement
 * in the order of the text, all sharing one PathScan. Base and prefix declarations go into its
 * environment, so that later objects can be expanded with them. Local paths found there end in
 * checkPath, and the verdict is whether `outside` is still empty at the end.
 */
#include "plat/lv2/Lv2StatePaths.h"

#include <lv2/atom/atom.h>
#include <serd/serd.h>

#include <cstring>

namespace ostrel_plat {

// "/a/./b//../c" gives "/a/c", and "../x" against "/m/s" gives "/m/x". The result starts with "/"
// and has none at its end unless it is the root itself; pathInside relies on that.
std::string lv2PlainPath(const std::string& path, const std::string& base)
{
    const std::string whole = !path.empty() && path[0] == '/' ? path : base + "/" + path;
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= whole.size()) {
        size_t end = whole.find('/', from);
        if (end == std::string::npos)
            end = whole.size();
        const std::string part = whole.substr(from, end - from);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

namespace {

struct PathScan {
    SerdEnv* env = nullptr;
    std::vector<std::string> roots; // plain, without a trailing "/"
    std::string outside;            // the first file outside every root
};

// Both sides must be plain already. The character after the prefix has to be "/": "/media2/x"
// begins with "/media" but is not inside it. An empty root holds nothing.
bool pathInside(const std::string& plain, const std::vector<std::string>& roots)
{
    for (const std::string& root : roots) {
        if (root.empty())
            continue;
        if (plain == root || root == "/" ||
            (plain.size() > root.size() && plain.compare(0, root.size(), root) == 0 && plain[root.size()] == '/'))
            return true;
    }
    return false;
}

void checkPath(PathScan& scan, const std::string& path)
{
    // The first find stays, and it is kept unfolded for the message.
    if (!scan.outside.empty())
        return;
    const std::string plain = lv2PlainPath(path, "/");
    if (!pathInside(plain, scan.roots))
        scan.outside = path;
}

std::string nodeText(const SerdNode& node) { return std::string(reinterpret_cast<const char*>(node.buf), node.n_bytes); }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The local path of a file URI; false for one with a host other than "localhost" or a broken
// escape. Read here rather than by serd's own parser, which reads past a broken escape at the
// end of the text.
bool fileUriPath(const std::string& uri, std::string* path)
{
    size_t at = 5; // after "file:"
    if (uri.compare(at, 2, "//") == 0) {
        const size_t slash = uri.find('/', at + 2);
        const std::string host = uri.substr(at + 2, slash == std::string::npos ? std::string::npos : slash - at - 2);
        if (!host.empty() && host != "localhost")
            return false;
        at = slash == std::string::npos ? uri.size() : slash;
    }
    path->clear();
    for (size_t i = at; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            *path += uri[i];
            continue;
        }
        const int hi = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(uri[i + 2]) : -1;
        // %00 is refused too, since a zero byte ends a C string early. Decoding comes before
        // checkPath folds the path, so "%2e%2e" counts as "..".
        if (lo < 0 || (hi == 0 && lo == 0))
            return false;
        *path += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

void checkUri(PathScan& scan, const SerdNode* node)
{
    // The expanded node is a new one owned here, so its text is copied before it is freed. A
    // prefix not declared so far gives SERD_NOTHING.
    SerdNode full = serd_env_expand_node(scan.env, node);
    if (full.type == SERD_NOTHING)
        return;
    const std::string uri = nodeText(full);
    serd_node_free(&full);
    if (uri.compare(0, 5, "file:") != 0)
        return;
    std::string path;
    if (fileUriPath(uri, &path))
        checkPath(scan, path);
    else if (scan.outside.empty())
        scan.outside = uri; // no local file anyone may read
}

SerdStatus onBase(void* handle, const SerdNode* uri)
{
    return serd_env_set_base_uri(static_cast<PathScan*>(handle)->env, uri);
}

SerdStatus onPrefix(void* handle, const SerdNode* name, const SerdNode* uri)
{
    return serd_env_set_prefix(static_cast<PathScan*>(handle)->env, name, uri);
}

SerdStatus onStatement(void* handle, SerdStatementFlags, const SerdNode*, const SerdNode*, const SerdNode*,
                       const SerdNode* object, const SerdNode* datatype, const SerdNode*)
{
    auto& scan = *static_cast<PathScan*>(handle);
    if (object->type == SERD_URI || object->type == SERD_CURIE) {
        checkUri(scan, object);
    } else if (object->type == SERD_LITERAL && datatype) {
        // The datatype may be written with a prefix, so it is expanded before it is compared with
        // the full URI.
        SerdNode type = serd_env_expand_node(scan.env, datatype);
        if (type.type != SERD_NOTHING && nodeText(type) == LV2_ATOM__Path) {
            const std::string path = nodeText(*object);
            // A relative path is the plug-in's to read against the state's folder, the first root.
            checkPath(scan, !path.empty() && path[0] == '/' ? path
                                                           : (scan.roots.empty() ? "" : scan.roots[0]) + "/" + path);
        }
        serd_node_free(&type);
    }
    return SERD_SUCCESS;
}

} // namespace

bool lv2StatePathsInside(const std::string& doc, const std::vector<std::string>& roots, std::string* error)
{
    PathScan scan;
    // An empty root stays empty: lv2PlainPath would turn it into "/", which pathInside takes as
    // holding every path.
    for (const std::string& root : roots)
        scan.roots.push_back(root.empty() ? std::string() : lv2PlainPath(root, "/"));
    scan.env = serd_env_new(nullptr);
    SerdReader* reader = serd_reader_new(SERD_TURTLE, &scan, nullptr, &onBase, &onPrefix, &onStatement, nullptr);
    // Nothing could be checked, so the answer is false, but `error` stays untouched: not every
    // false brings a message.
    if (!scan.env || !reader) {
        serd_reader_free(reader);
        serd_env_free(scan.env);
        return false;
    }
    // Without this sink serd prints syntax errors on standard error. Statements read before such
    // an error still count.
    serd_reader_set_error_sink(reader, [](void*, const SerdError*) { return SERD_SUCCESS; }, nullptr);
    serd_reader_read_string(reader, reinterpret_cast<const uint8_t*>(doc.c_str()));
    serd_reader_free(reader);
    serd_env_free(scan.env);
    if (scan.outside.empty())
        return true;
    if (error)
        *error = "the state names a file outside the media folder: " + scan.outside;
    return false;
}

} // namespace ostrel_plat
