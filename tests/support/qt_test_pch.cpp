// The owner of the Qt tests' precompiled header: it needs a source to be compiled with.
