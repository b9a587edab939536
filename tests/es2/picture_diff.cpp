// Compares pictures pixel by pixel: the share of pixels within a tolerance per channel and
// the largest difference, for each pair of PNG files of the same name in two folders.
//
// usage: picture_diff DIR_A DIR_B [--levels N] [--share PERCENT]
// Prints one line per picture; exits 1 when a picture's share falls below PERCENT (or the
// pictures differ in size, or B lacks one), 2 on bad arguments.
#include "offline/png.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

static std::vector<std::string> png_names(const char *dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir);
    if (!d)
        return names;
    while (dirent *e = readdir(d)) {
        const size_t n = strlen(e->d_name);
        if (n > 4 && strcmp(e->d_name + n - 4, ".png") == 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

int main(int argc, char **argv)
{
    if (argc < 3 || (argc - 3) % 2) {
        fprintf(stderr, "usage: picture_diff DIR_A DIR_B [--levels N] [--share PERCENT]\n");
        return 2;
    }
    int levels = 2;
    double need = 99.9;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--levels") == 0)
            levels = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--share") == 0)
            need = atof(argv[i + 1]);
        else {
            fprintf(stderr, "picture_diff: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    const std::vector<std::string> names = png_names(argv[1]);
    if (names.empty()) {
        fprintf(stderr, "picture_diff: no PNG files in %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    double worst = 100;
    printf("%-14s %10s %8s\n", "picture", "within", "largest");
    for (const std::string &name : names) {
        const std::string a = std::string(argv[1]) + "/" + name;
        const std::string b = std::string(argv[2]) + "/" + name;
        int wa, ha, wb, hb;
        std::vector<unsigned char> pa, pb;
        if (png_read(a.c_str(), &wa, &ha, pa) != 0 || png_read(b.c_str(), &wb, &hb, pb) != 0 ||
            wa != wb || ha != hb) {
            printf("%-14s missing, unreadable or of another size\n", name.c_str());
            status = 1;
            continue;
        }
        long within = 0;
        int largest = 0;
        const long pixels = (long)wa * ha;
        for (long p = 0; p < pixels; p++) {
            int d = 0;
            for (int c = 0; c < 3; c++)
                d = std::max(d, abs(pa[(size_t)(3 * p + c)] - pb[(size_t)(3 * p + c)]));
            within += d <= levels;
            largest = std::max(largest, d);
        }
        const double share = 100.0 * (double)within / (double)pixels;
        worst = std::min(worst, share);
        printf("%-14s %9.3f%% %8d%s\n", name.c_str(), share, largest,
               share < need ? "  below the target" : "");
        if (share < need)
            status = 1;
    }
    printf("%zu pictures, lowest share within %d levels %.3f%% (target %.1f%%)\n", names.size(),
           levels, worst, need);
    return status;
}
