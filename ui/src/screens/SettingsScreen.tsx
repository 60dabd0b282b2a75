import { Button, CardHeader, Grid2 as Grid, MenuItem, Select, Stack, TextField } from "@mui/material";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { pickFolder } from "../client/bridge";
import { useClient, useLog } from "../client/context";
import { useLibraryFolderChanged } from "../client/hooks";
import type { Config, VoiceInfo } from "../client/types";
import { FormRow, FormTable } from "../components/FormTable";
import { Page, Panel } from "../components/layout";
import { isConfigChanged, voiceLabel } from "../logic/settings";

export function SettingsScreen({ defaultConfig, defaultVoiceOptions, defaultIsDataChanged }: {
  defaultConfig?: Config;
  defaultVoiceOptions?: VoiceInfo[];
  defaultIsDataChanged?: boolean;
}) {
  const client = useClient();
  const log = useLog();
  const navigate = useNavigate();
  const libraryFolderChanged = useLibraryFolderChanged();
  const [saved, setSaved] = useState<Config | undefined>(defaultConfig);
  const [edited, setEdited] = useState<Config | undefined>(defaultConfig);
  const [voices, setVoices] = useState<VoiceInfo[] | undefined>(defaultVoiceOptions);

  useEffect(() => {
    if (!defaultConfig) {
      client
        .loadConfig({})
        .then(({ config }) => {
          setEdited(config);
          setSaved(config);
        })
        .catch(log.error);
    }
    if (!defaultVoiceOptions) {
      client
        .listVoices({})
        .then(log.info)
        .then(({ voices }) => setVoices(voices))
        .catch(log.error);
    }
    // Loaded once each time the route is shown.
  }, []);

  if (!edited) return null;
  const changed = defaultIsDataChanged ?? isConfigChanged(saved, edited);

  const changeFolder = () => {
    pickFolder({ multiple: false, directory: true })
      .then((path) => {
        if (path !== null) setEdited((current) => current && { ...current, libraryRootPath: path });
      })
      .catch(log.error);
  };

  const save = () => {
    if (!edited) return;
    // A null voice is sent as no voice at all.
    client
      .saveConfig({ config: { libraryRootPath: edited.libraryRootPath, voiceId: edited.voiceId ?? undefined } })
      .then(log.info)
      .then(() => {
        setSaved(edited);
        return libraryFolderChanged();
      })
      .catch(log.error);
  };

  return (
    <Page title="設定">
      <Grid container direction="column" spacing={1}>
        <Panel>
          <form noValidate autoComplete="off" style={{ minWidth: "600px", width: "100%" }}>
            <CardHeader title="全体設定" />
            <Stack alignItems="normal">
              <FormTable>
                <FormRow label="ライブラリディレクトリ">
                  <Stack direction="row" spacing={1}>
                    <TextField
                      variant="outlined"
                      fullWidth
                      value={edited.libraryRootPath}
                      onChange={(event) => setEdited({ ...edited, libraryRootPath: event.target.value })}
                      slotProps={{ htmlInput: { "aria-label": "ライブラリディレクトリ" } }}
                    />
                    <Button variant="contained" onClick={changeFolder} sx={{ whiteSpace: "nowrap" }}>
                      変更する
                    </Button>
                  </Stack>
                </FormRow>
                <FormRow label="読み上げの音声">
                  <Select
                    fullWidth
                    value={edited.voiceId ?? ""}
                    onChange={(event) =>
                      setEdited({ ...edited, voiceId: event.target.value === "" ? undefined : event.target.value })
                    }
                    inputProps={{ "aria-label": "読み上げの音声" }}
                    data-testid="voice-select"
                  >
                    {(voices ?? []).map((voice) => (
                      <MenuItem key={voice.id} value={voice.id}>
                        {voiceLabel(voice)}
                      </MenuItem>
                    ))}
                  </Select>
                </FormRow>
              </FormTable>
            </Stack>
          </form>
        </Panel>
        <Panel>
          <CardHeader title="その他" />
          <FormTable>
            <FormRow label="環境の詳細">
              <Button variant="outlined" fullWidth onClick={() => navigate("/diagnosis")}>
                詳細を表示する
              </Button>
            </FormRow>
          </FormTable>
        </Panel>
        <Stack direction="row" spacing={2} sx={{ pt: 2 }}>
          <Button variant="outlined" fullWidth onClick={() => navigate("/")}>
            Back
          </Button>
          <Button variant="contained" fullWidth disabled={!changed} onClick={save}>
            Save
          </Button>
        </Stack>
      </Grid>
    </Page>
  );
}
