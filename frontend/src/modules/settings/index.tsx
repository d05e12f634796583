// The "Postavke" module: a row of tabs over one screen at a time. It opens on
// "Organizacija" each time the module is chosen.
import { useState } from 'react';
import { Tabs, tabPanelProps, type TabEntry } from '../../shared/Tabs';
import { guardNavigation } from '../../shell/store';
import { DataProtectionScreen } from './DataProtectionScreen';
import { BuildingIcon, KeyIcon, SafeIcon } from './icons';
import { OperatorsScreen } from './OperatorsScreen';
import { OrganizationScreen } from './OrganizationScreen';
import './settings.css';

type SettingsTab = 'organization' | 'operators' | 'data-protection';

const kTabs: readonly TabEntry<SettingsTab>[] = [
  { id: 'organization', label: 'Organizacija', icon: <BuildingIcon /> },
  { id: 'operators', label: 'Operateri', icon: <KeyIcon /> },
  { id: 'data-protection', label: 'Backup i restore', icon: <SafeIcon /> },
];

export function SettingsScreen() {
  const [tab, setTab] = useState<SettingsTab>('organization');
  return (
    <section className="module-screen settings" aria-label="Postavke">
      <Tabs
        label="Postavke aplikacije"
        idPrefix="settings"
        tabs={kTabs}
        current={tab}
        onSelect={(next) => guardNavigation(() => setTab(next))}
        className="settings-tabs"
      />
      <div className="settings-body" {...tabPanelProps('settings', tab)}>
        {tab === 'organization' ? <OrganizationScreen /> : null}
        {tab === 'operators' ? <OperatorsScreen /> : null}
        {tab === 'data-protection' ? <DataProtectionScreen /> : null}
      </div>
    </section>
  );
}
