// Covers the window while the start-up checks run.
export function LoadingOverlay() {
  return (
    <div className="overlay overlay--loading" role="status" aria-live="polite">
      <div className="loading-box">
        <span className="spinner" aria-hidden="true" />
        <span>Provjera lokalnog operatora…</span>
      </div>
    </div>
  );
}
