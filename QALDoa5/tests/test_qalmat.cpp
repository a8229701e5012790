/*
 * Pins down the contract of the vector and matrix records: zeroed elements, sizes kept as given,
 * null for oversized requests, and a release that matches each allocation. The plain tests create
 * records, inspect them and destroy them. The CountingAllocator tests first register a malloc/free
 * pair that counts calls in file-level globals and can be told to fail, then compare the counts
 * after create and destroy. The registration outlives a single test, so the fixture sets the pair
 * and counters before each of its tests and puts the runtime functions back afterwards.
 */
#include <QALDoa5/qalmat.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>

namespace {

int g_allocs = 0;
int g_frees = 0;
int g_nullFrees = 0;
int g_failAfter = -1; // allocations left before one fails; -1 never

void* countingAlloc(size_t n)
{
    // Once the budget reaches 0 it stays there, so later requests fail too until a test sets it
    // again. A refused request is not counted in g_allocs, which lets the tests compare g_allocs
    // directly with g_frees.
    if (g_failAfter == 0)
        return nullptr;
    if (g_failAfter > 0)
        --g_failAfter;
    ++g_allocs;
    return std::malloc(n);
}

void countingFree(void* p)
{
    // Null releases count as well, so g_frees can exceed g_allocs even when nothing was released
    // twice.
    ++g_frees;
    if (!p)
        ++g_nullFrees;
    std::free(p);
}

class CountingAllocator : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_allocs = g_frees = g_nullFrees = 0;
        g_failAfter = -1;
        doa_register_malloc(reinterpret_cast<void*>(&countingAlloc), reinterpret_cast<void*>(&countingFree));
    }
    // Tests outside this fixture would otherwise go on allocating through the counting pair, with
    // whatever failure budget was left.
    void TearDown() override { doa_register_malloc(reinterpret_cast<void*>(&std::malloc), reinterpret_cast<void*>(&std::free)); }
};

// For matrices reached through an array of row pointers. The ASSERT checks leave only this helper,
// not the calling test.
template <typename M>
void expectZeroed2d(M* m)
{
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->data, nullptr);
    // The set drops duplicates, so its size equals the row count only if no two rows share a
    // pointer.
    std::set<const void*> rows;
    for (int r = 0; r < m->rows; ++r) {
        rows.insert(m->data[r]);
        for (int c = 0; c < m->cols; ++c)
            EXPECT_EQ(m->data[r][c], 0);
    }
    EXPECT_EQ(static_cast<int>(rows.size()), m->rows);
}

// For matrices held as one block, walked with a single index over rows * cols elements.
template <typename M>
void expectZeroed1d(M* m)
{
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->data, nullptr);
    for (int i = 0; i < m->rows * m->cols; ++i)
        EXPECT_EQ(m->data[i], 0);
}

} // namespace

TEST(QALMat, RecordLayoutIsShared)
{
    // Three 4-byte members without padding, the value first. Code that reads these records by
    // offset depends on this layout.
    EXPECT_EQ(sizeof(fpoint2d), 12u);
    EXPECT_EQ(offsetof(fpoint2d, row), 4u);
    EXPECT_EQ(offsetof(fpoint2d, col), 8u);
    EXPECT_EQ(sizeof(fftwf_complex), 8u);
}

TEST(QALMat, CreatesZeroedElementsOfEveryType)
{
    vec_fp32* vf = create_vec_fp32(7);
    vec_fp64* vd = create_vec_fp64(7);
    vec_int32* vi = create_vec_int32(7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(vf->data[i], 0.f);
        EXPECT_EQ(vd->data[i], 0.0);
        EXPECT_EQ(vi->data[i], 0);
    }
    EXPECT_EQ(vf->len, 7);
    destroy_vec_fp32(vf);
    destroy_vec_fp64(vd);
    destroy_vec_int32(vi);

    mat1d_fp32* a = create_mat1d_fp32(3, 4);
    mat1d_uint8* b = create_mat1d_uint8(3, 4);
    mat1d_uint32* c = create_mat1d_uint32(3, 4);
    mat1d_short* d = create_mat1d_short(3, 4);
    expectZeroed1d(a);
    expectZeroed1d(b);
    expectZeroed1d(c);
    expectZeroed1d(d);
    EXPECT_EQ(mat1d_fp32_size(a), 12);
    destroy_mat1d_fp32(a);
    destroy_mat1d_uint8(b);
    destroy_mat1d_uint32(c);
    destroy_mat1d_short(d);

    // The int8 creator returns the uint8 record, so it is released with destroy_mat2d_uint8.
    mat2d_uint8* e = create_mat2d_int8(3, 4);
    mat2d_fp32* f = create_mat2d_fp32(3, 4);
    mat2d_fp64* g = create_mat2d_fp64(3, 4);
    mat2d_int32* h = create_mat2d_int32(3, 4);
    mat2d_short* k = create_mat2d_short(3, 4);
    expectZeroed2d(e);
    expectZeroed2d(f);
    expectZeroed2d(g);
    expectZeroed2d(h);
    expectZeroed2d(k);
    EXPECT_EQ(mat2d_fp32_size(f), 12);
    destroy_mat2d_uint8(e);
    destroy_mat2d_fp32(f);
    destroy_mat2d_fp64(g);
    destroy_mat2d_int32(h);
    destroy_mat2d_short(k);

    mat2d_fftwfcplx* z = create_mat2d_fftwfcplx(3, 4);
    ASSERT_NE(z, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 4; ++col) {
            // An fftwf_complex is two floats, real part at [0] and imaginary part at [1]; both
            // must be zero.
            EXPECT_EQ(z->data[r][col][0], 0.f);
            EXPECT_EQ(z->data[r][col][1], 0.f);
        }
    destory_mat2d_fftwfcplx(z);

    vec_fftwfcplx* zv = create_vec_fftwfcplx(5);
    ASSERT_NE(zv, nullptr);
    EXPECT_EQ(zv->len, 5);
    EXPECT_NE(zv->data, nullptr);
    destory_vec_fftwfcplx(zv);
}

TEST(QALMat, SizesBelowOneGiveRecordsWithoutElements)
{
    // A size below one is not a failure: the record exists, keeps the size as given and still has
    // to be destroyed. Callers must test data, not just the record, before touching elements.
    vec_int32* v = create_vec_int32(-3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->len, -3);
    EXPECT_EQ(v->data, nullptr);
    destroy_vec_int32(v);

    vec_fftwfcplx* zv = create_vec_fftwfcplx(0);
    ASSERT_NE(zv, nullptr);
    EXPECT_EQ(zv->data, nullptr);
    destory_vec_fftwfcplx(zv);

    mat1d_fp32* m = create_mat1d_fp32(0, 5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, 0);
    EXPECT_EQ(m->cols, 5);
    EXPECT_EQ(m->data, nullptr);
    EXPECT_EQ(mat1d_fp32_size(m), 0);
    destroy_mat1d_fp32(m);

    // Negative sizes are kept as given, but the size of a record without
    // elements is 0, not the product of two negatives.
    mat1d_fp32* neg = create_mat1d_fp32(-2, -3);
    // (-2) * (-3) would be 6, a size that promises elements which do not exist.
    EXPECT_EQ(mat1d_fp32_size(neg), 0);
    destroy_mat1d_fp32(neg);
    mat2d_fp32* neg2 = create_mat2d_fp32(-2, -3);
    EXPECT_EQ(neg2->data, nullptr);
    EXPECT_EQ(mat2d_fp32_size(neg2), 0);
    destroy_mat2d_fp32(neg2);
    destory_mat2d_fftwfcplx(create_mat2d_fftwfcplx(0, 3));
}

TEST(QALMat, TooManyElementsGiveNull)
{
    // 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits and look like an empty matrix.
    // Unlike sizes below one, a count beyond int gives no record at all.
    EXPECT_EQ(create_mat1d_fp32(65536, 65536), nullptr);
    EXPECT_EQ(create_mat1d_uint8(INT_MAX, 2), nullptr);
    EXPECT_EQ(create_mat2d_fp32(65536, 65536), nullptr);
    EXPECT_EQ(create_mat2d_fftwfcplx(65536, 65536), nullptr);
}

TEST(QALMat, DestroyOfNullDoesNothing)
{
    destroy_vec_fp32(nullptr);
    destroy_vec_fp64(nullptr);
    destroy_vec_int32(nullptr);
    destory_vec_fftwfcplx(nullptr);
    destroy_mat1d_fp32(nullptr);
    destroy_mat1d_uint8(nullptr);
    destroy_mat1d_uint32(nullptr);
    destroy_mat1d_short(nullptr);
    destroy_mat2d_uint8(nullptr);
    destroy_mat2d_fp32(nullptr);
    destroy_mat2d_fp64(nullptr);
    destroy_mat2d_int32(nullptr);
    destroy_mat2d_short(nullptr);
    destory_mat2d_fftwfcplx(nullptr);
    EXPECT_EQ(mat1d_fp32_size(nullptr), 0);
    EXPECT_EQ(mat2d_fp32_size(nullptr), 0);
}

TEST_F(CountingAllocator, RowMatrixUsesPairForRowsArrayAndRecord)
{
    mat2d_fp32* m = create_mat2d_fp32(3, 4);
    // One record, one array of row pointers and three rows make 5 blocks.
    EXPECT_EQ(g_allocs, 5);
    destroy_mat2d_fp32(m);
    EXPECT_EQ(g_frees, 5);
}

TEST_F(CountingAllocator, EmptyVectorReleasesNullThenRecord)
{
    // Only the record is allocated, yet destroy also hands the null data pointer to the registered
    // free, so a custom free has to accept null.
    vec_fp32* v = create_vec_fp32(0);
    EXPECT_EQ(g_allocs, 1);
    destroy_vec_fp32(v);
    EXPECT_EQ(g_frees, 2);
    EXPECT_EQ(g_nullFrees, 1);
}

// Elements of the FFTW types do not come from the registered pair while their records do, so such
// a container must go back through its own destroy function.
TEST_F(CountingAllocator, FftwBlocksBypassThePair)
{
    vec_fftwfcplx* v = create_vec_fftwfcplx(16);
    mat2d_fftwfcplx* m = create_mat2d_fftwfcplx(3, 4);
    EXPECT_EQ(g_allocs, 2); // the two records only
    destory_vec_fftwfcplx(v);
    destory_mat2d_fftwfcplx(m);
    EXPECT_EQ(g_frees, 2);
}

TEST_F(CountingAllocator, FailedAllocationLeavesNothingBehind)
{
    // Record, row array, first row succeed; the second row fails.
    g_failAfter = 3;
    EXPECT_EQ(create_mat2d_int32(3, 4), nullptr);
    // Equality shows that the blocks already obtained were given back, and that no extra null
    // release was made on the way out.
    EXPECT_EQ(g_frees, g_allocs);

    g_allocs = g_frees = 0;
    // The vector gets one block and fails on its second. The budget is then 0, so the matrix fails
    // at its first request.
    g_failAfter = 1;
    EXPECT_EQ(create_vec_fp64(4), nullptr);
    EXPECT_EQ(create_mat1d_short(2, 2), nullptr);
    EXPECT_EQ(g_frees, g_allocs);

    g_failAfter = 0;
    EXPECT_EQ(create_vec_fp32(4), nullptr);
    EXPECT_EQ(create_mat2d_fftwfcplx(2, 2), nullptr);
}

TEST_F(CountingAllocator, NullRegistrationRestoresTheRuntimeDefault)
{
    // Zero counts at the end prove that the pair registered by SetUp is no longer called.
    doa_register_malloc(nullptr, nullptr);
    vec_fp32* v = create_vec_fp32(3);
    ASSERT_NE(v, nullptr);
    destroy_vec_fp32(v);
    EXPECT_EQ(g_allocs, 0);
    EXPECT_EQ(g_frees, 0);
}
