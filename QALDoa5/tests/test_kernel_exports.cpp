/*
 * Loads the shared library that lies next to the test executable and looks up a list of mangled
 * member functions in it. A symbol that is hidden, renamed or given other parameter types makes
 * the lookup return null, and the failure names it.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

// The kernel is used through the shared library only: its classes must be
// visible there under their typed names.
TEST(KernelExports, ClassesAreVisibleInTheSharedLibrary)
{
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    // readlink returns a length and writes no terminator, so the count builds the string. If it
    // fails, "./x" is cut to "./" by the next step.
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string("./x");
    dir.erase(dir.find_last_of('/') + 1);
    // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails the load
    // here.
    void* lib = dlopen((dir + "libQALDoa5.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {
             "_ZN12QALDoaKernel4initEPKc",
             "_ZN12QALDoaKernel11readHeatMapEP10mat2d_fp32S1_P8vec_fp32i",
             "_ZN12QALDoaKernel16readHeatMapExtraEP10mat2d_fp32S1_",
             "_ZN12QALDoaKernel15getPaWithTargetE8fpoint2d",
             "_ZN12QALDoaKernel13setDoaProgramE10DOAProgarm",
             "_ZN15QALDoaFreqBands11updateBandsERKSt6vectorI13freqBandWidthSaIS1_EE",
             "_ZN10QALCluster10doKClusterESt6vectorIiSaIiEEi",
             "_ZN15IQALDoaQuantize8quantizeEP10mat2d_fp32P8vec_fp32P11mat2d_uint8",
             "_ZN16QALDoaQuantizeV310executeDOAEP10mat2d_fp32R15QALDoaFreqBandsS1_",
             "_ZN16QALDoaQuantizeV410executeDOAEP10mat2d_fp32R15QALDoaFreqBandsS1_",
             "_ZN11QALDoaExtra10executeDOAEP10mat2d_fp32R15QALDoaFreqBandsS1_",
             "_ZN12QALDoaPickup13executePickupEP10mat2d_fp32R15QALDoaFreqBandsP8vec_fp32",
             "_ZN14QALDoaDistance10executeDoaEP10mat2d_fp32R15QALDoaFreqBands8fpoint2dRf",
         })
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}
