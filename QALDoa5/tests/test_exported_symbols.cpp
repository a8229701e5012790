#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

// The shared library sits beside the test executable.
std::string libraryPath()
{
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./x");
    dir.erase(dir.find_last_of('/') + 1);
    return dir + "libQALDoa5.so";
}

} // namespace

// The signal-processing library binds these typed names through its import
// table: a renamed function, a changed argument type or a record renamed in a
// signature breaks it at load time.
TEST(ExportedSymbols, SignalProcessingImportsResolve)
{
    static const char* const names[] = {
        "_Z15create_vec_fp32i",
        "_Z16destroy_vec_fp32P8vec_fp32",
        "_Z17create_mat1d_fp32ii",
        "_Z18destroy_mat1d_fp32P10mat1d_fp32",
        "_Z18create_mat1d_uint8ii",
        "_Z19destroy_mat1d_uint8P11mat1d_uint8",
        "_Z18create_mat1d_shortii",
        "_Z19destroy_mat1d_shortP11mat1d_short",
        "_Z17create_mat2d_fp32ii",
        "_Z18destroy_mat2d_fp32P10mat2d_fp32",
        "_Z18create_mat2d_int32ii",
        "_Z19destroy_mat2d_int32P11mat2d_int32",
        "_Z18create_mat2d_shortii",
        "_Z19destroy_mat2d_shortP11mat2d_short",
        "_ZN12QALFFTWindowC1Ei13FFTWindowTypefff",
        "_ZN12QALFFTWindow4dataEv",
        "_ZN12QALFFTWindowD1Ev",
        "_ZN14QALIIRDesigner13createLowPassEffff",
        "_ZN14QALIIRDesigner14createHighPassEffff",
        "_ZN9QALFilterC1E7IIRCoef",
        "_ZN9QALFilter5resetEv",
        "_ZN9QALFilter6filterEPfS0_i",
        "_ZN9QALFilterD1Ev",
        "_Z24InstallDoaMessageHandlerPFvPKciS0_S0_E",
    };
    void* lib = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : names)
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), 24u);

    // Names that look like slips are the interface and must stay as they are.
    EXPECT_NE(dlsym(lib, "_Z21destory_vec_fftwfcplxP13vec_fftwfcplx"), nullptr);
    EXPECT_NE(dlsym(lib, "_Z23destory_mat2d_fftwfcplxP15mat2d_fftwfcplx"), nullptr);
    EXPECT_NE(dlsym(lib, "_Z17create_mat2d_int8ii"), nullptr);
    EXPECT_NE(dlsym(lib, "m_messageHandler"), nullptr);
    dlclose(lib);
}
