// The placeholder page needs no script; the file exists so the embedded set
// has the same four names as a full build.
