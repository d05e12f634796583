// A value made on first use and kept: for formats that are costly to make
// while the page's script starts and never change afterwards.
export function once<T>(make: () => T): () => T {
  let made: { value: T } | null = null;
  return () => (made ??= { value: make() }).value;
}
