// Compiled only to make the precompiled headers that the build's targets reuse.
