// The tools' output files: whole or absent for files, written through for devices, FIFOs and "-".
#include "offline/output.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { MAX_LINKS = 40 };  // as the kernel's own limit on links in a path

bool output_is_stdout(const char *name)
{
    return name && strcmp(name, "-") == 0;
}

static int fail(output_file &o, const std::string &why)
{
    o.error = why;
    return -1;
}

static int fail_errno(output_file &o, int err)
{
    return fail(o, strerror(err));
}

static std::string folder_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from `name` to the path the bytes would end up at; that path
// may not exist yet (a dangling link names the file to create). 0 or an errno value.
static int follow_links(const std::string &name, std::string *target)
{
    std::string path = name;
    for (int i = 0; i <= MAX_LINKS; i++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            break;  // missing (or unreachable, which the open reports)
        if (!S_ISLNK(st.st_mode))
            break;
        char link[4096];
        ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0)
            return errno;
        link[n] = 0;
        path = link[0] == '/' ? std::string(link) : folder_of(path) + "/" + link;
        if (i == MAX_LINKS)
            return ELOOP;
    }
    *target = path;
    return 0;
}

// How a target is written: through a temporary file renamed over it, or directly.
enum target_kind { TARGET_RENAME, TARGET_DIRECT, TARGET_REFUSED };

static target_kind find_target(output_file &o, const char *name, output_stdout allow)
{
    o = output_file();
    o.name = name;
    if (output_is_stdout(name)) {
        if (allow != OUTPUT_STDOUT_OK) {
            fail(o, "standard output (-) cannot take this output; name a file");
            return TARGET_REFUSED;
        }
        o.to_stdout = true;
        return TARGET_DIRECT;
    }
    if (!name[0]) {
        fail(o, "an empty file name");
        return TARGET_REFUSED;
    }
    if (int err = follow_links(o.name, &o.target)) {
        fail_errno(o, err);
        return TARGET_REFUSED;
    }
    struct stat st;
    if (stat(o.target.c_str(), &st) != 0)
        return TARGET_RENAME;  // a new file; a missing folder is reported when it is made
    if (S_ISDIR(st.st_mode)) {
        fail_errno(o, EISDIR);
        return TARGET_REFUSED;
    }
    return S_ISREG(st.st_mode) ? TARGET_RENAME : TARGET_DIRECT;
}

static const char terminal[] = "standard output is a terminal; redirect it to a file or a pipe";

int output_check(output_file &o, const char *name, output_stdout allow, bool binary)
{
    target_kind kind = find_target(o, name, allow);
    if (kind == TARGET_REFUSED)
        return -1;
    if (o.to_stdout)
        return binary && isatty(1) ? fail(o, terminal) : 0;
    // A new file needs a folder it may be created in; a device or FIFO needs write access.
    std::string need = kind == TARGET_RENAME ? folder_of(o.target) : o.target;
    if (access(need.c_str(), W_OK) != 0)
        return fail_errno(o, errno);
    return 0;
}

int output_open(output_file &o, const char *name, output_stdout allow, bool binary)
{
    target_kind kind = find_target(o, name, allow);
    if (kind == TARGET_REFUSED)
        return -1;
    if (o.to_stdout) {
        if (binary && isatty(1))
            return fail(o, terminal);
        o.f = stdout;
        return 0;
    }
    int fd;
    if (kind == TARGET_DIRECT) {
        fd = open(o.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else {
        o.temp = o.target + ".tmpXXXXXX";
        fd = mkstemp(&o.temp[0]);
        if (fd >= 0) {
            // mkstemp makes the file private; give it what a plain new file gets.
            mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
        }
    }
    if (fd < 0) {
        int err = errno;
        o.temp.clear();
        return fail_errno(o, err);
    }
    o.f = fdopen(fd, "wb");
    if (!o.f) {
        int err = errno;
        close(fd);
        if (!o.temp.empty())
            unlink(o.temp.c_str());
        o.temp.clear();
        return fail_errno(o, err);
    }
    return 0;
}

int output_close(output_file &o)
{
    if (!o.f)
        return fail(o, "not open");
    FILE *f = o.f;
    o.f = nullptr;
    bool ok = fflush(f) == 0 && !ferror(f);
    int err = ok ? 0 : errno ? errno : EIO;
    if (o.to_stdout)
        return ok ? 0 : fail_errno(o, err);
    if (ok && !o.temp.empty() && fsync(fileno(f)) != 0) {
        err = errno;
        ok = false;
    }
    if (fclose(f) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && !o.temp.empty() && rename(o.temp.c_str(), o.target.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok && !o.temp.empty())
        unlink(o.temp.c_str());
    o.temp.clear();
    return ok ? 0 : fail_errno(o, err);
}

void output_abort(output_file &o)
{
    if (o.f && !o.to_stdout)
        fclose(o.f);
    o.f = nullptr;
    if (!o.temp.empty())
        unlink(o.temp.c_str());
    o.temp.clear();
}
