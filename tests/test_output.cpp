// The tools' output files: a file is replaced whole or left as it was, a symlink is written
// through to its target, a FIFO and a device are written directly and stay what they are.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "offline/output.h"

static std::string read_all(const std::string &path)
{
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "(missing)";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    return bytes;
}

static void put(const std::string &path, const char *bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs(bytes, f);
    fclose(f);
}

// The names in a folder, sorted, separated by spaces.
static std::string names_in(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    std::string list;
    for (auto &n : names)
        list += (list.empty() ? "" : " ") + n;
    return list;
}

static mode_t file_type(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Writes "new" to `name`, then closes the output (or aborts it).
static int write_new(const std::string &name, bool abort)
{
    output_file o;
    if (output_open(o, name.c_str(), OUTPUT_FILE_ONLY, true) != 0)
        return -1;
    fputs("new", o.f);
    if (abort) {
        output_abort(o);
        return 1;
    }
    return output_close(o);
}

TEST(Output, TargetsAndWhatTheyHoldAfterwards)
{
    char dir_template[] = "/tmp/tavio-output-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir_template));
    const std::string dir = dir_template;
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0777), 0);
    std::string reader_got;
    std::thread reader;
    struct {
        const char *what, *name;
        std::function<void()> make;
        bool abort;
        int status;
        const char *at;       // the path whose bytes are checked
        const char *holds;    // what it holds afterwards
        mode_t name_type;     // what `name` is afterwards
        const char *listing;  // the folder dir/real afterwards (no temporary file)
    } cases[] = {
        {"a new file", "real/new", [] {}, false, 0, "real/new", "new", S_IFREG, "new"},
        {"a file replaced", "real/old", [&] { put(dir + "/real/old", "old"); }, false, 0,
         "real/old", "new", S_IFREG, "new old"},
        {"a failed write keeps the file", "real/old", [&] { put(dir + "/real/old", "old"); }, true, 1, "real/old", "old",
         S_IFREG, "new old"},
        {"a symlink: the target gets the bytes", "link",
         [&] { ASSERT_EQ(symlink("real/old", (dir + "/link").c_str()), 0); }, false, 0,
         "real/old", "new", S_IFLNK, "new old"},
        {"a dangling symlink makes its target", "dangling",
         [&] { ASSERT_EQ(symlink("real/made", (dir + "/dangling").c_str()), 0); }, false, 0,
         "real/made", "new", S_IFLNK, "made new old"},
        {"a FIFO with a reader", "fifo",
         [&] {
             ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0666), 0);
             reader = std::thread([&] { reader_got = read_all(dir + "/fifo"); });
         },
         false, 0, nullptr, nullptr, S_IFIFO, "made new old"},
        {"a directory is refused", "real", [] {}, false, -1, "real/old", "new", S_IFDIR,
         "made new old"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        std::string name = dir + "/" + c.name;
        EXPECT_EQ(write_new(name, c.abort), c.status);
        if (c.at) {
            EXPECT_EQ(read_all(dir + "/" + c.at), c.holds);
        }
        EXPECT_EQ(file_type(name), c.name_type);
        EXPECT_EQ(names_in(dir + "/real"), c.listing);
    }
    // Should the FIFO's case have failed to open it, its reader still waits for a writer.
    int release = open((dir + "/fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0)
        close(release);
    reader.join();
    EXPECT_EQ(reader_got, "new");

    // A new file gets what a plain new file gets, not mkstemp's private 0600.
    mode_t mask = umask(022);
    struct stat st;
    ASSERT_EQ(stat((dir + "/real/new").c_str(), &st), 0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

    // A character device of our own with /dev/null's numbers stays a device.
    std::string device = dir + "/null";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_EQ(write_new(device, false), 0);
        EXPECT_EQ(file_type(device), (mode_t)S_IFCHR);
        unlink(device.c_str());
    } else {
        printf("note: cannot make a device node (not root); its case is skipped\n");
    }
    EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

TEST(Output, StandardOutputOnlyWhereAllowed)
{
    output_file o;
    EXPECT_EQ(output_open(o, "-", OUTPUT_FILE_ONLY, false), -1);
    EXPECT_NE(o.error.find("standard output"), std::string::npos) << o.error;
    EXPECT_EQ(output_check(o, "-", OUTPUT_FILE_ONLY, false), -1);
    ASSERT_EQ(output_open(o, "-", OUTPUT_STDOUT_OK, false), 0);
    EXPECT_TRUE(o.to_stdout);
    EXPECT_EQ(o.f, stdout);
    EXPECT_EQ(output_close(o), 0);  // flushed, not closed
    EXPECT_NE(fflush(stdout), EOF);
}
