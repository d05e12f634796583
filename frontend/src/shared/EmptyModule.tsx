// A module's frame before its screens exist: its title and an empty area.
export function EmptyModule({ title }: { title: string }) {
  return (
    <section className="module-screen module-screen--empty" aria-label={title}>
      <header className="module-header">
        <h2>{title}</h2>
      </header>
      <div className="module-body" />
    </section>
  );
}
