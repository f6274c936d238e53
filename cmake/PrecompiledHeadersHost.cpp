// The source of the targets that make the precompiled headers (cmake/QuilloPrecompiledHeaders.cmake): they
// compile nothing of their own.
