// The library's parts live in their own modules; this unit keeps the shared
// library non-empty while they are added.
namespace qaldoa5 {
int libraryAbiVersion() { return 5; }
}
